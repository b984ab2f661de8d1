#pragma once

#include <QChar>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <vector>

namespace chiplore {

// The field syntax of a naming format, beside its "%" codes:
//
//   %{name}                 the field's text, empty when it is unknown
//   %{name.3}               a text of digits padded with zeros to 3 (1 to 99)
//   %{name.lower}           .upper, .title (each word's first letter capital)
//   %{'before'name'after'}  the quoted texts only when the field has text;
//                           '' inside quotes stands for one quote
//
// Modifiers may follow one another ("%{title.upper.3}"), blanks outside the
// quotes are ignored, and field names match in any letter case. A "%{" that
// does not make a known field stays as written, as an unknown "%" code does.
// The syntax uses neither '"' nor ':', which the settings dialog takes out
// of a format.

enum class FieldCase : quint8 { AsIs, Lower, Upper, Title };

// One use of a field in a format.
struct FieldUse {
    QString name;   // in lower case
    int width = 0;  // 0: no padding
    FieldCase textCase = FieldCase::AsIs;
    bool conditional = false;  // quoted text around it
    QString before;
    QString after;
};

struct TemplatePiece {
    enum Kind : quint8 { Text, Code, Field };
    Kind kind = Text;
    QChar code;      // Code: the character after "%" (Text holds a lone "%")
    int field = -1;  // Field: index into fields()
    QString text;    // Text: copied as it stands
};

// Whether a field name (in lower case) is one the caller can fill.
using FieldKnown = std::function<bool(QStringView name)>;
// The text of a known field for one file; empty when it is unknown.
using FieldLookup = std::function<QString(QStringView name)>;
// The text of a "%" code, or false to copy "%" and the character as written.
using CodeLookup = std::function<bool(QChar code, QString& text)>;

// A naming format split into its pieces once, to expand for many files.
class NameTemplate {
public:
    NameTemplate() = default;
    NameTemplate(QStringView format, const FieldKnown& known);

    const std::vector<TemplatePiece>& pieces() const { return m_pieces; }
    const std::vector<FieldUse>& fields() const { return m_fields; }
    // Each "%{" that makes no known field, as written up to its "}" (or the
    // end of the format), in the order they stand.
    const QStringList& unknownFields() const { return m_unknown; }
    // Whether any "%{" made a field.
    bool hasFields() const { return !m_fields.empty(); }

    // Expands the template: put(QStringView) receives the texts in order,
    // field(name) gives a field's raw text (modifiers and conditions are
    // applied here), code(ch, text) a code's text.
    template <typename Put, typename Field, typename Code>
    void Expand(Put&& put, Field&& field, Code&& code) const
    {
        ExpandByIndex(
            put, [&](int index) { return field(QStringView(m_fields[std::size_t(index)].name)); },
            code);
    }

    // The same with fieldAt(index) giving the raw text of fields()[index],
    // for a caller that looked its fields up once.
    template <typename Put, typename FieldAt, typename Code>
    void ExpandByIndex(Put&& put, FieldAt&& fieldAt, Code&& code) const
    {
        QString text;
        for (const TemplatePiece& piece : m_pieces) {
            switch (piece.kind) {
            case TemplatePiece::Text: put(QStringView(piece.text)); break;
            case TemplatePiece::Code:
                if (code(piece.code, text)) {
                    put(QStringView(text));
                } else {
                    const QChar both[2] = {QLatin1Char('%'), piece.code};
                    put(QStringView(both, 2));
                }
                break;
            case TemplatePiece::Field: {
                const FieldUse& use = m_fields[std::size_t(piece.field)];
                const QString value = ApplyModifiers(fieldAt(piece.field), use);
                if (value.isEmpty())
                    break;
                if (use.conditional)
                    put(QStringView(use.before));
                put(QStringView(value));
                if (use.conditional)
                    put(QStringView(use.after));
                break;
            }
            }
        }
    }

    // The same into one text.
    QString Expand(const FieldLookup& field, const CodeLookup& code = {}) const;

    // A field's text with its padding and letter case.
    static QString ApplyModifiers(const QString& text, const FieldUse& use);

private:
    std::vector<TemplatePiece> m_pieces;
    std::vector<FieldUse> m_fields;
    QStringList m_unknown;
};

// The widest padding a field takes.
inline constexpr int MaxFieldWidth = 99;

// Whether a header text counts as unknown: empty, or exactly "?" or "<?>".
bool IsUnknownText(const QString& text);

// The names of the extra sound chips the bits give (bit 0 to 5: VRC6, VRC7,
// FDS, MMC5, N163, 5B), in bit order joined by "+"; empty for none.
QString ChipNames(qint16 extraChips);

// The first four-digit year from 1970 to 2099 in a copyright text, standing
// alone (not part of a longer run of digits); empty when there is none.
QString CopyrightYear(const QString& copyright);

// The copyright text without that year and without a copyright sign
// ("(C)", "(c)", "©"), and without the blanks, commas and hyphens beside
// them: "(C)1990 Konami" gives "Konami". Where text stands on both sides
// of what went, one blank joins it. Empty for an unknown text.
QString CopyrightCompany(const QString& copyright);

}  // namespace chiplore
