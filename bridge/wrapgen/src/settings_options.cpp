/*
 * Copies saved settings into a generator, one SetOption call for each id in the console order.
 * Text rows travel as BSTR, others as VARIANT_BOOL. The result of findOption is dereferenced
 * untested, so each listed id needs a row in the option table.
 */
#include "wrapgen/settings_options.h"

#include "wrapgen/text.h"
#include "zq/variant.h"

namespace wrapgen {

const long kDialogOptionOrder[19] = {4, 1, 5, 7, 6, 14, 8, 3, 2, 10, 9, 11, 13, 15, 16, 17, 19, 20, 18};
const long kConsoleSettingsOrder[15] = {2, 3, 5, 6, 8, 10, 12, 9, 11, 14, 15, 16, 17, 19, 20};

void applyConsoleSettings(CProxyGenerator& generator, const CSettings& settings) {
    for (long id : kConsoleSettingsOrder) {
        const OptionRow& row = *findOption(id);
        zq::Variant value;
        if (row.kind == OptionKind::Text) {
            value->vt = VT_BSTR;
            value->bstrVal = toBstr(settings.GetOptionValue(row.settingsName)).release();
        } else {
            value->vt = VT_BOOL;
            value->boolVal = settings.IsOptionSet(row.settingsName) ? VARIANT_TRUE : VARIANT_FALSE;
        }
        generator.SetOption(id, *value.get());
    }
}

}  // namespace wrapgen
