/*
 * Switches this thread's number formatting to German, with its decimal comma, while the object
 * lives; without that locale nothing changes.
 */
#include "tests/support/commalocale.h"

CommaLocale::CommaLocale() {
    locale_ = newlocale(LC_NUMERIC_MASK, "de_DE.UTF-8", nullptr);
    if (locale_) {
        previous_ = uselocale(locale_);
    }
}

CommaLocale::~CommaLocale() {
    if (locale_) {
        uselocale(previous_);
        freelocale(locale_);
    }
}
