#pragma once
// The interface's English texts for a headless command: messages shared with the interface (an import's
// reasons, say) are keys until the translation is installed.

class QCoreApplication;

void installCommandTexts(QCoreApplication& app);
