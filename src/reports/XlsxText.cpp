/*
 * Conversions and checks shared by the workbook code: UTF-8 to and from QString, case-folded keys
 * for sheet names, XML escaping of element and attribute text, strict number parsing, rich-text
 * flattening and date-format detection. Each function works on its arguments alone and keeps no
 * state.
 */
#include "XlsxWorkbookInternal.h"

#include <charconv>
#include <cstring>

// Text helpers of the workbook: UTF-8, XML escaping, sheet names, numbers, date formats.
namespace xlsx {

bool EndsWith(const std::string& text, const char* suffix)
{
    const size_t n = std::strlen(suffix);
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

std::string Utf8(const QString& text)
{
    return text.toStdString();
}

// Three bytes per UTF-16 unit cover every character of the basic plane; U+00E9 becomes 0xC3 0xA9.
// The first surrogate abandons this path and the whole text goes through Utf8 instead.
std::string CellUtf8(const QString& text)
{
    std::string out(static_cast<size_t>(text.size()) * 3, '\0');
    char* p = out.data();
    for (const QChar qc : text) {
        const char16_t c = qc.unicode();
        if (c < 0x80) {
            *p++ = static_cast<char>(c);
        } else if (c < 0x800) {
            *p++ = static_cast<char>(0xC0 | (c >> 6));
            *p++ = static_cast<char>(0x80 | (c & 0x3F));
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            return Utf8(text);
        } else {
            *p++ = static_cast<char>(0xE0 | (c >> 12));
            *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *p++ = static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    out.resize(static_cast<size_t>(p - out.data()));
    return out;
}
QString FromUtf8(const std::string& text)
{
    return QString::fromStdString(text);
}

QString Tr(const char* text)
{
    return QString::fromUtf8(text);
}

// Folds whole code points, so a character outside the basic plane is folded as one and written
// back as a surrogate pair; the result keys the per-name counts.
QString FoldedName(const QString& name)
{
    QString folded;
    folded.reserve(name.size());
    for (const char32_t c : name.toUcs4()) {
        const char32_t f = QChar::toCaseFolded(c);
        if (QChar::requiresSurrogates(f)) {
            folded.append(QChar(QChar::highSurrogate(f)));
            folded.append(QChar(QChar::lowSurrogate(f)));
        } else {
            folded.append(QChar(static_cast<char16_t>(f)));
        }
    }
    return folded;
}

bool SameSheetName(const std::string& a, const QString& b)
{
    return FromUtf8(a).compare(b, Qt::CaseInsensitive) == 0;
}
[[noreturn]] void Fail(const QString& message)
{
    throw EProgramError(message);
}

// '>' is escaped as well, and '"' only inside attributes, which are written in double quotes.
void AppendEscaped(std::string& out, const std::string& text, bool attribute)
{
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            if (attribute)
                out += "&quot;";
            else
                out += c;
            break;
        default:
            // XML 1.0 has no place for other control characters: they are left out.
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')
                break;
            out += c;
        }
    }
}

bool ParseDouble(const char* text, double& value)
{
    if (!text || !*text)
        return false;
    const char* end = text + std::strlen(text);
    // std::from_chars refuses a leading '+', so it is skipped here; the rest must parse
    // completely, so "12abc" or " 12" gives false.
    if (*text == '+')
        ++text;
    const auto result = std::from_chars(text, end, value);
    return result.ec == std::errc() && result.ptr == end;
}

std::string ItemText(const pugi::xml_node& item)
{
    // Plain text in t wins; otherwise the t of every rich-text run is joined in order.
    if (pugi::xml_node t = item.child("t"))
        return t.text().get();
    std::string text;
    for (pugi::xml_node r : item.children("r"))
        text += r.child("t").text().get();
    return text;
}

bool IsDateFormatCode(const std::string& code)
{
    // Only the first section counts, with quoted text, the character after \, _ or *, and
    // bracketed parts such as [Red] skipped. "dd/mm/yyyy" is a date; 0.0"h" is not, since its h is
    // quoted; a code containing general never is.
    std::string plain;
    bool quoted = false;
    for (size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (quoted) {
            quoted = c != '"';
            continue;
        }
        if (c == '"') {
            quoted = true;
        } else if (c == '\\' || c == '_' || c == '*') {
            ++i;
        } else if (c == '[') {
            const size_t close = code.find(']', i);
            if (close == std::string::npos)
                break;
            i = close;
        } else if (c == ';') {
            break; // the first section decides
        } else {
            plain += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    if (plain.find("general") != std::string::npos)
        return false;
    return plain.find_first_of("dmyhs") != std::string::npos;
}

bool IsBuiltInDateFormat(int id)
{
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) ||
           (id >= 50 && id <= 58);
}

} // namespace xlsx
