/*
 * Maps one emoji category, held as m_value, to a label key, a representative symbol and a list of
 * emoji strings. The data is fixed at compile time in constexpr arrays of non-owning views over
 * string literals, and it is turned into owned Qt strings only when an accessor runs. The label
 * key and the symbol come from a table indexed by the numeric category value, while the emoji list
 * is chosen by a switch on the enumerator names. Both routes must agree on what a value means, so
 * adding or reordering a category touches the enumerators, the table and the switch together. The
 * accessors are const and cache nothing: a call builds its result afresh, and calls may come in
 * any order.
 */
#include "core/i18n/emoji_category.h"

#include <QStringList>

namespace nimbrel {

namespace {

// One row of the category table. It holds views, not strings, so that the whole table can be
// constexpr; the views point at literals with static storage, which is why they stay valid for the
// life of the program. A row built from a temporary QString would dangle.
struct CategoryInfo {
    // A lookup key, not display text: nothing here translates it, so the caller has to turn it
    // into the visible label. The key must match the spelling used wherever the labels are
    // defined.
    QStringView labelKey;
    // Independent of the order of the category's emoji list. For animals the symbol is U+1F431,
    // the second entry of kAnimals; for food it is U+1F354, the 42nd entry of kFood. Reordering a
    // list therefore does not change the symbol, and changing the symbol does not affect the list.
    QStringView symbol;
};

// Row order is the contract: row i describes the category whose numeric value is i, because the
// accessors index with m_value directly. Swapping two rows would still compile but would pair a
// category's emojis with another one's label and symbol. The size is taken from
// EmojiCategory::kCount, so one row too many is a compile error, whereas a missing row is filled
// with null views and yields empty strings at run time. The outer braces initialise the std::array
// and the inner ones its built-in array; nested row initialisers need both.
constexpr std::array<CategoryInfo, EmojiCategory::kCount> kCategories{{
    {u"sv_emoji_faces", u"\U0001F600"},
    {u"sv_emoji_gestures", u"\U0001F44D"},
    {u"sv_emoji_animals", u"\U0001F431"},
    {u"sv_emoji_food", u"\U0001F354"},
    {u"sv_emoji_activities", u"\u26BD"},
    {u"sv_emoji_nature", u"\U0001F33F"},
    {u"sv_emoji_symbols", u"\u2764\uFE0F"},
}};

// faces (100)
constexpr std::array kFaces{
    QStringView(u"\U0001F600"),   QStringView(u"\U0001F603"), QStringView(u"\U0001F604"),
    QStringView(u"\U0001F601"),   QStringView(u"\U0001F606"), QStringView(u"\U0001F605"),
    QStringView(u"\U0001F923"),   QStringView(u"\U0001F602"), QStringView(u"\U0001F642"),
    QStringView(u"\U0001F643"),   QStringView(u"\U0001F609"), QStringView(u"\U0001F60A"),
    QStringView(u"\U0001F607"),   QStringView(u"\U0001F970"), QStringView(u"\U0001F60D"),
    QStringView(u"\U0001F929"),   QStringView(u"\U0001F618"), QStringView(u"\U0001F617"),
    QStringView(u"\u263A\uFE0F"), QStringView(u"\U0001F61A"), QStringView(u"\U0001F619"),
    QStringView(u"\U0001F972"),   QStringView(u"\U0001F60B"), QStringView(u"\U0001F61B"),
    QStringView(u"\U0001F61C"),   QStringView(u"\U0001F92A"), QStringView(u"\U0001F61D"),
    QStringView(u"\U0001F911"),   QStringView(u"\U0001F917"), QStringView(u"\U0001F92D"),
    QStringView(u"\U0001F92B"),   QStringView(u"\U0001F914"), QStringView(u"\U0001F910"),
    QStringView(u"\U0001F928"),   QStringView(u"\U0001F610"), QStringView(u"\U0001F611"),
    QStringView(u"\U0001F636"),   QStringView(u"\U0001F60F"), QStringView(u"\U0001F612"),
    QStringView(u"\U0001F644"),   QStringView(u"\U0001F62C"), QStringView(u"\U0001F925"),
    QStringView(u"\U0001F60C"),   QStringView(u"\U0001F614"), QStringView(u"\U0001F62A"),
    QStringView(u"\U0001F924"),   QStringView(u"\U0001F634"), QStringView(u"\U0001F637"),
    QStringView(u"\U0001F912"),   QStringView(u"\U0001F915"), QStringView(u"\U0001F922"),
    QStringView(u"\U0001F92E"),   QStringView(u"\U0001F927"), QStringView(u"\U0001F975"),
    QStringView(u"\U0001F976"),   QStringView(u"\U0001F974"), QStringView(u"\U0001F635"),
    QStringView(u"\U0001F92F"),   QStringView(u"\U0001F920"), QStringView(u"\U0001F973"),
    QStringView(u"\U0001F60E"),   QStringView(u"\U0001F913"), QStringView(u"\U0001F9D0"),
    QStringView(u"\U0001F615"),   QStringView(u"\U0001F61F"), QStringView(u"\U0001F641"),
    QStringView(u"\u2639\uFE0F"), QStringView(u"\U0001F62E"), QStringView(u"\U0001F62F"),
    QStringView(u"\U0001F632"),   QStringView(u"\U0001F633"), QStringView(u"\U0001F97A"),
    QStringView(u"\U0001F626"),   QStringView(u"\U0001F627"), QStringView(u"\U0001F628"),
    QStringView(u"\U0001F630"),   QStringView(u"\U0001F625"), QStringView(u"\U0001F622"),
    QStringView(u"\U0001F62D"),   QStringView(u"\U0001F631"), QStringView(u"\U0001F616"),
    QStringView(u"\U0001F623"),   QStringView(u"\U0001F61E"), QStringView(u"\U0001F613"),
    QStringView(u"\U0001F629"),   QStringView(u"\U0001F62B"), QStringView(u"\U0001F971"),
    QStringView(u"\U0001F624"),   QStringView(u"\U0001F621"), QStringView(u"\U0001F620"),
    QStringView(u"\U0001F92C"),   QStringView(u"\U0001F608"), QStringView(u"\U0001F47F"),
    QStringView(u"\U0001F480"),   QStringView(u"\U0001F47B"), QStringView(u"\U0001F47D"),
    QStringView(u"\U0001F921"),   QStringView(u"\U0001F63A"), QStringView(u"\U0001F638"),
    QStringView(u"\U0001F639"),
};

// gestures (40)
constexpr std::array kGestures{
    QStringView(u"\U0001F44D"), QStringView(u"\U0001F44E"),       QStringView(u"\U0001F44C"),
    QStringView(u"\U0001F90C"), QStringView(u"\U0001F90F"),       QStringView(u"\u270C\uFE0F"),
    QStringView(u"\U0001F91E"), QStringView(u"\U0001F91F"),       QStringView(u"\U0001F918"),
    QStringView(u"\U0001F919"), QStringView(u"\U0001F448"),       QStringView(u"\U0001F449"),
    QStringView(u"\U0001F446"), QStringView(u"\U0001F447"),       QStringView(u"\u261D\uFE0F"),
    QStringView(u"\u270B"),     QStringView(u"\U0001F91A"),       QStringView(u"\U0001F590\uFE0F"),
    QStringView(u"\U0001F596"), QStringView(u"\U0001F44B"),       QStringView(u"\U0001F91D"),
    QStringView(u"\U0001F44F"), QStringView(u"\U0001F64C"),       QStringView(u"\U0001F450"),
    QStringView(u"\U0001F932"), QStringView(u"\U0001F64F"),       QStringView(u"\u270D\uFE0F"),
    QStringView(u"\U0001F485"), QStringView(u"\U0001F933"),       QStringView(u"\U0001F4AA"),
    QStringView(u"\U0001F9BE"), QStringView(u"\U0001F9B5"),       QStringView(u"\U0001F9B6"),
    QStringView(u"\U0001F442"), QStringView(u"\U0001F443"),       QStringView(u"\U0001F9E0"),
    QStringView(u"\U0001F440"), QStringView(u"\U0001F441\uFE0F"), QStringView(u"\U0001F445"),
    QStringView(u"\U0001F444"),
};

// animals (80)
constexpr std::array kAnimals{
    QStringView(u"\U0001F436"),       QStringView(u"\U0001F431"),       QStringView(u"\U0001F42D"),
    QStringView(u"\U0001F439"),       QStringView(u"\U0001F430"),       QStringView(u"\U0001F98A"),
    QStringView(u"\U0001F43B"),       QStringView(u"\U0001F43C"),       QStringView(u"\U0001F428"),
    QStringView(u"\U0001F42F"),       QStringView(u"\U0001F981"),       QStringView(u"\U0001F42E"),
    QStringView(u"\U0001F437"),       QStringView(u"\U0001F438"),       QStringView(u"\U0001F435"),
    QStringView(u"\U0001F648"),       QStringView(u"\U0001F649"),       QStringView(u"\U0001F64A"),
    QStringView(u"\U0001F412"),       QStringView(u"\U0001F414"),       QStringView(u"\U0001F427"),
    QStringView(u"\U0001F426"),       QStringView(u"\U0001F424"),       QStringView(u"\U0001F423"),
    QStringView(u"\U0001F425"),       QStringView(u"\U0001F986"),       QStringView(u"\U0001F985"),
    QStringView(u"\U0001F989"),       QStringView(u"\U0001F987"),       QStringView(u"\U0001F43A"),
    QStringView(u"\U0001F417"),       QStringView(u"\U0001F434"),       QStringView(u"\U0001F984"),
    QStringView(u"\U0001F41D"),       QStringView(u"\U0001F41B"),       QStringView(u"\U0001F98B"),
    QStringView(u"\U0001F40C"),       QStringView(u"\U0001F41E"),       QStringView(u"\U0001F41C"),
    QStringView(u"\U0001F997"),       QStringView(u"\U0001F577\uFE0F"), QStringView(u"\U0001F982"),
    QStringView(u"\U0001F422"),       QStringView(u"\U0001F40D"),       QStringView(u"\U0001F98E"),
    QStringView(u"\U0001F419"),       QStringView(u"\U0001F991"),       QStringView(u"\U0001F990"),
    QStringView(u"\U0001F980"),       QStringView(u"\U0001F421"),       QStringView(u"\U0001F420"),
    QStringView(u"\U0001F41F"),       QStringView(u"\U0001F42C"),       QStringView(u"\U0001F433"),
    QStringView(u"\U0001F40B"),       QStringView(u"\U0001F988"),       QStringView(u"\U0001F40A"),
    QStringView(u"\U0001F405"),       QStringView(u"\U0001F406"),       QStringView(u"\U0001F993"),
    QStringView(u"\U0001F98D"),       QStringView(u"\U0001F418"),       QStringView(u"\U0001F98F"),
    QStringView(u"\U0001F42A"),       QStringView(u"\U0001F42B"),       QStringView(u"\U0001F992"),
    QStringView(u"\U0001F403"),       QStringView(u"\U0001F404"),       QStringView(u"\U0001F40E"),
    QStringView(u"\U0001F416"),       QStringView(u"\U0001F411"),       QStringView(u"\U0001F410"),
    QStringView(u"\U0001F98C"),       QStringView(u"\U0001F415"),       QStringView(u"\U0001F429"),
    QStringView(u"\U0001F408"),       QStringView(u"\U0001F413"),       QStringView(u"\U0001F983"),
    QStringView(u"\U0001F54A\uFE0F"), QStringView(u"\U0001F407"),
};

// food (80)
constexpr std::array kFood{
    QStringView(u"\U0001F34F"), QStringView(u"\U0001F34E"), QStringView(u"\U0001F350"),
    QStringView(u"\U0001F34A"), QStringView(u"\U0001F34B"), QStringView(u"\U0001F34C"),
    QStringView(u"\U0001F349"), QStringView(u"\U0001F347"), QStringView(u"\U0001F353"),
    QStringView(u"\U0001FAD0"), QStringView(u"\U0001F348"), QStringView(u"\U0001F352"),
    QStringView(u"\U0001F351"), QStringView(u"\U0001F96D"), QStringView(u"\U0001F34D"),
    QStringView(u"\U0001F965"), QStringView(u"\U0001F95D"), QStringView(u"\U0001F345"),
    QStringView(u"\U0001F346"), QStringView(u"\U0001F951"), QStringView(u"\U0001F966"),
    QStringView(u"\U0001F96C"), QStringView(u"\U0001F952"), QStringView(u"\U0001F336\uFE0F"),
    QStringView(u"\U0001F33D"), QStringView(u"\U0001F955"), QStringView(u"\U0001F9C4"),
    QStringView(u"\U0001F9C5"), QStringView(u"\U0001F954"), QStringView(u"\U0001F360"),
    QStringView(u"\U0001F950"), QStringView(u"\U0001F35E"), QStringView(u"\U0001F956"),
    QStringView(u"\U0001F968"), QStringView(u"\U0001F9C0"), QStringView(u"\U0001F95A"),
    QStringView(u"\U0001F373"), QStringView(u"\U0001F9C8"), QStringView(u"\U0001F95E"),
    QStringView(u"\U0001F9C7"), QStringView(u"\U0001F953"), QStringView(u"\U0001F354"),
    QStringView(u"\U0001F35F"), QStringView(u"\U0001F355"), QStringView(u"\U0001F32D"),
    QStringView(u"\U0001F96A"), QStringView(u"\U0001F32E"), QStringView(u"\U0001F32F"),
    QStringView(u"\U0001F959"), QStringView(u"\U0001F35C"), QStringView(u"\U0001F35D"),
    QStringView(u"\U0001F363"), QStringView(u"\U0001F371"), QStringView(u"\U0001F35B"),
    QStringView(u"\U0001F35A"), QStringView(u"\U0001F359"), QStringView(u"\U0001F358"),
    QStringView(u"\U0001F365"), QStringView(u"\U0001F95F"), QStringView(u"\U0001F364"),
    QStringView(u"\U0001F366"), QStringView(u"\U0001F370"), QStringView(u"\U0001F382"),
    QStringView(u"\U0001F36E"), QStringView(u"\U0001F36D"), QStringView(u"\U0001F36C"),
    QStringView(u"\U0001F36B"), QStringView(u"\U0001F37F"), QStringView(u"\U0001F369"),
    QStringView(u"\U0001F36A"), QStringView(u"\u2615"),     QStringView(u"\U0001F375"),
    QStringView(u"\U0001F9CB"), QStringView(u"\U0001F964"), QStringView(u"\U0001F376"),
    QStringView(u"\U0001F37A"), QStringView(u"\U0001F37B"), QStringView(u"\U0001F942"),
    QStringView(u"\U0001F377"), QStringView(u"\U0001F943"),
};

// activities (60)
constexpr std::array kActivities{
    QStringView(u"\u26BD"),           QStringView(u"\U0001F3C0"),       QStringView(u"\U0001F3C8"),
    QStringView(u"\u26BE"),           QStringView(u"\U0001F94E"),       QStringView(u"\U0001F3BE"),
    QStringView(u"\U0001F3D0"),       QStringView(u"\U0001F3C9"),       QStringView(u"\U0001F94F"),
    QStringView(u"\U0001F3B1"),       QStringView(u"\U0001FA80"),       QStringView(u"\U0001F3D3"),
    QStringView(u"\U0001F3F8"),       QStringView(u"\U0001F3D2"),       QStringView(u"\U0001F3D1"),
    QStringView(u"\U0001F94D"),       QStringView(u"\U0001F3CF"),       QStringView(u"\U0001F945"),
    QStringView(u"\u26F3"),           QStringView(u"\U0001FA81"),       QStringView(u"\U0001F3F9"),
    QStringView(u"\U0001F3A3"),       QStringView(u"\U0001F93F"),       QStringView(u"\U0001F94A"),
    QStringView(u"\U0001F94B"),       QStringView(u"\U0001F3BD"),       QStringView(u"\U0001F6F9"),
    QStringView(u"\U0001F6FC"),       QStringView(u"\U0001F6F7"),       QStringView(u"\u26F8\uFE0F"),
    QStringView(u"\U0001F94C"),       QStringView(u"\U0001F3BF"),       QStringView(u"\u26F7\uFE0F"),
    QStringView(u"\U0001F3C2"),       QStringView(u"\U0001F3CB\uFE0F"), QStringView(u"\U0001F93C"),
    QStringView(u"\U0001F938"),       QStringView(u"\u26F9\uFE0F"),     QStringView(u"\U0001F93A"),
    QStringView(u"\U0001F3C6"),       QStringView(u"\U0001F947"),       QStringView(u"\U0001F948"),
    QStringView(u"\U0001F949"),       QStringView(u"\U0001F3C5"),       QStringView(u"\U0001F396\uFE0F"),
    QStringView(u"\U0001F397\uFE0F"), QStringView(u"\U0001F3AB"),       QStringView(u"\U0001F39F\uFE0F"),
    QStringView(u"\U0001F3AA"),       QStringView(u"\U0001F3B2"),       QStringView(u"\U0001F3AF"),
    QStringView(u"\U0001F3B3"),       QStringView(u"\U0001F3AE"),       QStringView(u"\U0001F579\uFE0F"),
    QStringView(u"\U0001F3B0"),       QStringView(u"\U0001F9E9"),       QStringView(u"\U0001F3A8"),
    QStringView(u"\U0001F3AC"),       QStringView(u"\U0001F3A4"),       QStringView(u"\U0001F3A7"),
};

// nature (50)
constexpr std::array kNature{
    QStringView(u"\U0001F338"),   QStringView(u"\U0001F4AE"),       QStringView(u"\U0001F3F5\uFE0F"),
    QStringView(u"\U0001F339"),   QStringView(u"\U0001F940"),       QStringView(u"\U0001F33A"),
    QStringView(u"\U0001F33B"),   QStringView(u"\U0001F33C"),       QStringView(u"\U0001F337"),
    QStringView(u"\U0001F331"),   QStringView(u"\U0001F33F"),       QStringView(u"\u2618\uFE0F"),
    QStringView(u"\U0001F340"),   QStringView(u"\U0001F341"),       QStringView(u"\U0001F342"),
    QStringView(u"\U0001F343"),   QStringView(u"\U0001F33E"),       QStringView(u"\U0001F335"),
    QStringView(u"\U0001F334"),   QStringView(u"\U0001F333"),       QStringView(u"\U0001F332"),
    QStringView(u"\U0001FAB4"),   QStringView(u"\U0001F30D"),       QStringView(u"\U0001F30E"),
    QStringView(u"\U0001F30F"),   QStringView(u"\U0001F315"),       QStringView(u"\U0001F319"),
    QStringView(u"\u2B50"),       QStringView(u"\U0001F31F"),       QStringView(u"\u2728"),
    QStringView(u"\u26A1"),       QStringView(u"\u2604\uFE0F"),     QStringView(u"\U0001F4A5"),
    QStringView(u"\U0001F525"),   QStringView(u"\U0001F308"),       QStringView(u"\u2600\uFE0F"),
    QStringView(u"\u26C5"),       QStringView(u"\u2601\uFE0F"),     QStringView(u"\U0001F327\uFE0F"),
    QStringView(u"\u26C8\uFE0F"), QStringView(u"\u2744\uFE0F"),     QStringView(u"\u2603\uFE0F"),
    QStringView(u"\u26C4"),       QStringView(u"\U0001F32C\uFE0F"), QStringView(u"\U0001F4A8"),
    QStringView(u"\U0001F4A7"),   QStringView(u"\U0001F4A6"),       QStringView(u"\U0001F30A"),
    QStringView(u"\U0001FAE7"),   QStringView(u"\U0001F32A\uFE0F"),
};

// symbols (50)
constexpr std::array kSymbols{
    QStringView(u"\u2764\uFE0F"), QStringView(u"\U0001F9E1"),   QStringView(u"\U0001F49B"),
    QStringView(u"\U0001F49A"),   QStringView(u"\U0001F499"),   QStringView(u"\U0001F49C"),
    QStringView(u"\U0001F5A4"),   QStringView(u"\U0001F90D"),   QStringView(u"\U0001F90E"),
    QStringView(u"\U0001F494"),   QStringView(u"\u2763\uFE0F"), QStringView(u"\U0001F495"),
    QStringView(u"\U0001F49E"),   QStringView(u"\U0001F493"),   QStringView(u"\U0001F497"),
    QStringView(u"\U0001F496"),   QStringView(u"\U0001F498"),   QStringView(u"\U0001F49D"),
    QStringView(u"\U0001F49F"),   QStringView(u"\u2665\uFE0F"), QStringView(u"\U0001F4AF"),
    QStringView(u"\U0001F4A2"),   QStringView(u"\U0001F4A5"),   QStringView(u"\U0001F4AB"),
    QStringView(u"\U0001F4A6"),   QStringView(u"\U0001F4A8"),   QStringView(u"\U0001F573\uFE0F"),
    QStringView(u"\U0001F4AC"),   QStringView(u"\U0001F4AD"),   QStringView(u"\U0001F4A4"),
    QStringView(u"\u2B50"),       QStringView(u"\U0001F31F"),   QStringView(u"\u2728"),
    QStringView(u"\u26A1"),       QStringView(u"\U0001F525"),   QStringView(u"\U0001F389"),
    QStringView(u"\U0001F38A"),   QStringView(u"\U0001F388"),   QStringView(u"\U0001F381"),
    QStringView(u"\U0001F380"),   QStringView(u"\U0001F3C6"),   QStringView(u"\U0001F947"),
    QStringView(u"\U0001F680"),   QStringView(u"\U0001F451"),   QStringView(u"\U0001F48E"),
    QStringView(u"\U0001F514"),   QStringView(u"\U0001F3B5"),   QStringView(u"\U0001F3B6"),
    QStringView(u"\u2705"),       QStringView(u"\u274C"),
};

// Turns a constexpr array of views into a list of owning strings in the same order. It is a
// template because the array length is part of the std::array type: kFaces is an array of 100
// views and kGestures one of 40, so no single non-template parameter type would take both. N is
// deduced from the argument, so adding an emoji to an array needs no change here. Arrays of equal
// length, such as kAnimals and kFood with 80 each, share one instantiation.
template <std::size_t N> QStringList toList(const std::array<QStringView, N> &emoji)
{
    QStringList list;
    // The final size is known, so the storage is allocated once and the appends below do not
    // regrow it; for kFaces that is room for 100 strings. The cast is there because Qt containers
    // take signed sizes while N is an unsigned std::size_t.
    list.reserve(qsizetype(N));
    // Copying the view by value is cheap, as it is just a pointer and a length; no characters are
    // copied until toString().
    for (QStringView e : emoji) {
        // Makes a QString that owns its characters, so the result does not depend on the view. One
        // entry is one emoji but not one QChar: in UTF-16, U+26BD takes one unit, U+1F600 a
        // surrogate pair of two, and U+1F590 followed by U+FE0F three. Code that splits or
        // truncates these strings by QChar would break the pair or drop the variation selector
        // that requests emoji presentation.
        list.append(e.toString());
    }
    return list;
}

} // namespace

// Returns the raw key from the category's table row, copied into a new QString. For a value of 0
// that is the first row, sv_emoji_faces.
QString EmojiCategory::labelKey() const
{
    // The cast converts the category value to the array's index type. operator[] does no range
    // check, so m_value must lie between 0 and kCount - 1; a negative value would become a huge
    // index.
    return kCategories[std::size_t(m_value)].labelKey.toString();
}

// Returns the emoji that stands for the category as a whole, taken from the same row as
// labelKey(), so the two cannot get out of step with each other. The result may be longer than one
// QChar: the heart of the last row is U+2764 plus U+FE0F.
QString EmojiCategory::symbol() const
{
    // The same index precondition applies as in labelKey(): there is no fallback for a value
    // outside the table.
    return kCategories[std::size_t(m_value)].symbol.toString();
}

} // namespace nimbrel

namespace nimbrel {

// Builds the complete list for this category in the order of its array. A call allocates a new
// list and copies the strings, up to 100 for faces, so a caller that needs the list repeatedly,
// for instance while painting, does better to keep the result.
QStringList EmojiCategory::emojis() const
{
    // A switch is used, not a table like kCategories, because the arrays have different types
    // through their lengths. It matches enumerators by name, so it does not depend on their
    // numeric order, unlike the table lookup. There is no default label; if m_value has the
    // enumeration type, compilers that warn about unhandled enumerators can then report a category
    // that was added without a case.
    switch (m_value) {
    case faces:
        return toList(kFaces);
    case gestures:
        return toList(kGestures);
    case animals:
        return toList(kAnimals);
    case food:
        return toList(kFood);
    // Two entries of this list, U+1F3C6 and U+1F947, also appear in kSymbols, so an emoji does not
    // identify its category uniquely.
    case activities:
        return toList(kActivities);
    // Shares eight entries with kSymbols, among them U+2B50, U+26A1 and U+1F525. Code that joins
    // the lists of several categories gets these twice unless it removes duplicates itself.
    case nature:
        return toList(kNature);
    case symbols:
        return toList(kSymbols);
    }
    // Reached only when m_value matches none of the cases; the caller then gets an empty list. The
    // statement also keeps control from running off the end of a function that must return a
    // value.
    return {};
}

} // namespace nimbrel
