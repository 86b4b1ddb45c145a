#include "res/bubbleimages.h"

#include <QtGlobal>

#include <mutex>

// Outside any namespace, as Q_INIT_RESOURCE requires. Calling it also keeps the bundle's object in a
// program that links this library statically.
static void initBubbles() {
    Q_INIT_RESOURCE(bubbles);
}

void registerBubbleImages() {
    static std::once_flag once;
    std::call_once(once, initBubbles);
}
