#pragma once
// Installs a request's cancel action on a token and clears it on every way out, before the state the
// action points at goes away.

#include "common/threadutil.h"

#include <functional>
#include <utility>

class CancelHook {
public:
    CancelHook(ServerCanceler* canceler, std::function<void()> action) : canceler_(canceler) {
        if (canceler_) {
            canceler_->setCancelAction(std::move(action));
        }
    }
    ~CancelHook() { clear(); }
    CancelHook(const CancelHook&) = delete;
    CancelHook& operator=(const CancelHook&) = delete;

    void clear() {
        if (canceler_) {
            canceler_->setCancelAction(nullptr);
            canceler_ = nullptr;
        }
    }

private:
    ServerCanceler* canceler_;
};
