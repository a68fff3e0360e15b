/*
 * Passes the settings to a generator in the fixed order of a front end, console or dialog. Both
 * entry points run the same template over their own table of steps; each step finds its option
 * row, builds a variant of the matching type and calls SetOption. Each id in a table must have an
 * option row, since the lookup is not tested.
 */
#include "wrapgen/settings_order.h"

#include "wrapgen/text.h"
#include "zq/variant.h"

namespace wrapgen {

namespace {

// One step of a front end's order: an option from the settings, or a fixed flag.
struct Step {
    long id;
    enum { FromSettings, On, Off } source;
};

constexpr Step kConsoleOrder[] = {
    {2, Step::FromSettings},  {3, Step::FromSettings},  {5, Step::FromSettings},  {6, Step::FromSettings},
    {8, Step::FromSettings},  {10, Step::FromSettings}, {12, Step::FromSettings}, {9, Step::FromSettings},
    {11, Step::FromSettings}, {14, Step::FromSettings}, {15, Step::FromSettings}, {16, Step::FromSettings},
    {17, Step::FromSettings}, {19, Step::FromSettings}, {20, Step::FromSettings},
};

// Steps 4 and 18 carry a fixed source, so as flags they are sent as on and off whatever the
// settings hold.
constexpr Step kDialogOrder[] = {
    {4, Step::On},            {1, Step::FromSettings},  {5, Step::FromSettings},  {7, Step::FromSettings},
    {6, Step::FromSettings},  {14, Step::FromSettings}, {8, Step::FromSettings},  {3, Step::FromSettings},
    {2, Step::FromSettings},  {10, Step::FromSettings}, {9, Step::FromSettings},  {11, Step::FromSettings},
    {13, Step::FromSettings}, {15, Step::FromSettings}, {16, Step::FromSettings}, {17, Step::FromSettings},
    {19, Step::FromSettings}, {20, Step::FromSettings}, {18, Step::Off},
};

template <size_t N>
void apply(const Step (&order)[N], CSettings& settings, CProxyGenerator& generator) {
    for (const Step& step : order) {
        const OptionRow* row = findOption(step.id);
        zq::Variant value;
        // The row's kind decides first: a text row is read from the settings even if its step says
        // On or Off.
        if (row->kind == OptionKind::Text) {
            const std::basic_string<OLECHAR> text = toUtf16(settings.GetOptionValue(row->settingsName));
            value->vt = VT_BSTR;
            // Passing the length keeps any zero character inside the text, and empty text becomes
            // an empty BSTR.
            value->bstrVal = SysAllocStringLen(text.c_str(), static_cast<UINT>(text.size()));
        } else {
            const bool on = step.source == Step::On ||
                            (step.source == Step::FromSettings && settings.IsOptionSet(row->settingsName));
            value->vt = VT_BOOL;
            value->boolVal = on ? VARIANT_TRUE : VARIANT_FALSE;
        }
        generator.SetOption(step.id, *value.get());
    }
}

}  // namespace

void ApplyConsoleSettings(CSettings& settings, CProxyGenerator& generator) { apply(kConsoleOrder, settings, generator); }
void ApplyDialogSettings(CSettings& settings, CProxyGenerator& generator) { apply(kDialogOrder, settings, generator); }

}  // namespace wrapgen
