/*
 * Turns a QLocale into a Windows-style language id through a fixed table and answers which id the
 * user has. A lookup goes through the table twice, first for language and country together, then
 * for the language's AnyCountry row, and ends at US English. The user's id comes from the override
 * when one is set, otherwise from the system locale, worked out again at each query.
 */
#include "platform/locale/userlanguage.h"

#include <atomic>

namespace platform {
namespace userlanguage_impl {

// 0 stands for no override, so 0 itself cannot be forced as an id. Atomic, so a query on one
// thread may run beside a change on another.
std::atomic<std::uint16_t> g_override{0};

struct LangIdEntry {
    QLocale::Language language;
    QLocale::Country country;  // AnyCountry: the language's default sub-language
    std::uint16_t id;
};

// Every language here has one AnyCountry row, which the second lookup pass needs. In 0x0c07 the
// sub-language is 3 (3 << 10 = 0x0c00) and the primary language 0x07, the same as in 0x0407.
const LangIdEntry kLangIds[] = {
    {QLocale::English, QLocale::UnitedStates, 0x0409},
    {QLocale::English, QLocale::UnitedKingdom, 0x0809},
    {QLocale::English, QLocale::Australia, 0x0c09},
    {QLocale::English, QLocale::Canada, 0x1009},
    {QLocale::English, QLocale::AnyCountry, 0x0409},
    {QLocale::Chinese, QLocale::China, 0x0804},
    {QLocale::Chinese, QLocale::Taiwan, 0x0404},
    {QLocale::Chinese, QLocale::HongKong, 0x0c04},
    {QLocale::Chinese, QLocale::Singapore, 0x1004},
    {QLocale::Chinese, QLocale::AnyCountry, 0x0804},
    {QLocale::German, QLocale::Austria, 0x0c07},
    {QLocale::German, QLocale::Switzerland, 0x0807},
    {QLocale::German, QLocale::AnyCountry, 0x0407},
    {QLocale::French, QLocale::Canada, 0x0c0c},
    {QLocale::French, QLocale::Belgium, 0x080c},
    {QLocale::French, QLocale::AnyCountry, 0x040c},
    {QLocale::Spanish, QLocale::Mexico, 0x080a},
    {QLocale::Spanish, QLocale::AnyCountry, 0x0c0a},
    {QLocale::Portuguese, QLocale::Brazil, 0x0416},
    {QLocale::Portuguese, QLocale::AnyCountry, 0x0816},
    {QLocale::Italian, QLocale::AnyCountry, 0x0410},
    {QLocale::Japanese, QLocale::AnyCountry, 0x0411},
    {QLocale::Korean, QLocale::AnyCountry, 0x0412},
    {QLocale::Russian, QLocale::AnyCountry, 0x0419},
    {QLocale::Dutch, QLocale::AnyCountry, 0x0413},
    {QLocale::Polish, QLocale::AnyCountry, 0x0415},
    {QLocale::Swedish, QLocale::AnyCountry, 0x041d},
    {QLocale::Turkish, QLocale::AnyCountry, 0x041f},
    {QLocale::Czech, QLocale::AnyCountry, 0x0405},
    {QLocale::Danish, QLocale::AnyCountry, 0x0406},
    {QLocale::Finnish, QLocale::AnyCountry, 0x040b},
    {QLocale::Greek, QLocale::AnyCountry, 0x0408},
    {QLocale::Hungarian, QLocale::AnyCountry, 0x040e},
    {QLocale::NorwegianBokmal, QLocale::AnyCountry, 0x0414},
    {QLocale::Ukrainian, QLocale::AnyCountry, 0x0422},
    {QLocale::Arabic, QLocale::AnyCountry, 0x0401},
    {QLocale::Hebrew, QLocale::AnyCountry, 0x040d},
    {QLocale::Thai, QLocale::AnyCountry, 0x041e},
    {QLocale::Vietnamese, QLocale::AnyCountry, 0x042a},
};

}  // namespace userlanguage_impl

std::uint16_t langIdForLocale(const QLocale& locale)
{
    using namespace userlanguage_impl;
    for (const LangIdEntry& e : kLangIds) {
        if (e.language == locale.language() && e.country == locale.country())
            return e.id;
    }
    // Swiss Italian has no row of its own and takes 0x0410 here. A separate pass keeps an
    // AnyCountry row from winning over an exact one, whatever the row order.
    for (const LangIdEntry& e : kLangIds) {
        if (e.language == locale.language() && e.country == QLocale::AnyCountry)
            return e.id;
    }
    return 0x0409;
}

std::uint16_t userDefaultLangId()
{
    std::uint16_t o = userlanguage_impl::g_override.load();
    if (o != 0)
        return o;
    return langIdForLocale(QLocale::system());
}

void setUserDefaultLangId(std::uint16_t id)
{
    userlanguage_impl::g_override.store(id);
}

}  // namespace platform
