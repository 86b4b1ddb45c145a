#pragma once

// In the conversion worker, standard error is the failure message the interface shows to the user:
// Qt's logging (every category, every level) is dropped there. Fatal messages still abort.
void silenceQtLogging();
