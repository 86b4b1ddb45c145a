#pragma once

// Registers the speech-bubble pictures (":/res/bb1.png", ":/res/bb2.png", ":/res/round.png") that
// transcripts are drawn with; safe to call any number of times, from any thread.
void registerBubbleImages();
