#include "core/i18n/emoji_category.h"

namespace nimbrel {

namespace {

struct CategoryInfo {
    QStringView labelKey;
    QStringView symbol;
};

constexpr std::array<CategoryInfo, EmojiCategory::kCount> kCategories{{
    {u"sv_emoji_faces", u"\U0001F600"},
    {u"sv_emoji_gestures", u"\U0001F44D"},
    {u"sv_emoji_animals", u"\U0001F431"},
    {u"sv_emoji_food", u"\U0001F354"},
    {u"sv_emoji_activities", u"\u26BD"},
    {u"sv_emoji_nature", u"\U0001F33F"},
    {u"sv_emoji_symbols", u"\u2764\uFE0F"},
}};

} // namespace

QString EmojiCategory::labelKey() const
{
    return kCategories[std::size_t(m_value)].labelKey.toString();
}

QString EmojiCategory::symbol() const
{
    return kCategories[std::size_t(m_value)].symbol.toString();
}

} // namespace nimbrel
