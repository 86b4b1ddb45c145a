#pragma once
// Options shared by the headless batch commands, and how many conversion workers they run.

#include <memory>
#include <string>

class TTSTaskMgr;

// "UID" or "UID:SPK" (speaker 0 by default).
bool parseVoiceOption(const std::string& text, std::string& uid, int& spk);
// A speed from 0.1 to 2.0.
bool parseSpeedOption(const std::string& text, float& speed);
// A whole number from 1 to 1024.
bool parseCountOption(const std::string& text, int& count);

// Workers for a batch conversion: `requested` when above 0, else the CPUs the scheduler gave this task
// (SLURM_CPUS_PER_TASK), else what the machine allows (one per 2 GiB, 80 % of the processors).
int batchWorkers(int requested);
// The conversion workers of a batch, batchWorkers(requested) of them with one intra-op thread each:
// all of them are busy, so more threads per worker would only compete for the same CPUs.
std::unique_ptr<TTSTaskMgr> makeBatchWorkers(int requested);
