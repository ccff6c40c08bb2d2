/*
 * Splits a multipart/form-data body into parts held in memory. The boundary comes from the content
 * type and gives the delimiter that the main loop walks along, from one part to the next, until
 * the closing one. Each part's header block goes through the line parser, which uses the same
 * parameter splitter as the boundary lookup. A break in the format discards the parts read so far
 * and gives no result.
 */
#include "support/server/multipart_form.h"

namespace nimbrel::server {
namespace {

constexpr QByteArrayView kCrLf = "\r\n";
constexpr QByteArrayView kHeaderEnd = "\r\n\r\n";

// The name is lower-cased for lookup; the value keeps its case and has lost its quotes and
// escapes.
struct Parameter {
    QByteArray name;
    QByteArray value;
};

// Splits `type; a=1; b="x;y"` into its parameters, honouring quotes and backslash escapes.
QList<Parameter> parameters(QByteArrayView value)
{
    QList<Parameter> out;
    // The leading type is skipped. For `form-data; name="a;b"; filename=x.jpg` the result is name
    // = a;b and filename = x.jpg.
    qsizetype i = value.indexOf(';');
    while (i >= 0 && i < value.size()) {
        ++i; // past ';'
        while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) {
            ++i;
        }
        const qsizetype eq = value.indexOf('=', i);
        const qsizetype semi = value.indexOf(';', i);
        // A segment without its own '=' is dropped; without this check its name would run on into
        // the next parameter. When no ';' is left, i becomes -1 and ends the loop.
        if (eq < 0 || (semi >= 0 && semi < eq)) {
            i = semi;
            continue;
        }
        Parameter p;
        p.name = value.sliced(i, eq - i).trimmed().toByteArray().toLower();
        i = eq + 1;
        if (i < value.size() && value[i] == '"') {
            ++i;
            while (i < value.size() && value[i] != '"') {
                if (value[i] == '\\' && i + 1 < value.size()) {
                    ++i;
                }
                p.value.append(value[i]);
                ++i;
            }
            // The search starts at the closing quote, so a ';' inside the quotes never ends the
            // parameter, and text between the quote and the next ';' is ignored.
            i = value.indexOf(';', i);
        } else {
            const qsizetype end = value.indexOf(';', i);
            p.value = (end < 0 ? value.sliced(i) : value.sliced(i, end - i)).trimmed().toByteArray();
            i = end;
        }
        out.append(p);
    }
    return out;
}

// Fills the part from its header block, which comes without the final CRLF; the last line
// therefore ends at the end of the block. Returns false on a non-empty line with no colon or
// nothing before it, which fails the whole body.
bool parsePartHeaders(QByteArrayView block, MultipartPart &part)
{
    qsizetype start = 0;
    while (start < block.size()) {
        qsizetype end = block.indexOf(kCrLf, start);
        if (end < 0) {
            end = block.size();
        }
        const QByteArrayView line = block.sliced(start, end - start);
        start = end + kCrLf.size();
        if (line.isEmpty()) {
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) {
            return false;
        }
        const QByteArray name = line.first(colon).trimmed().toByteArray();
        const QByteArray value = line.sliced(colon + 1).trimmed().toByteArray();
        part.headers.append({name, value});
        if (name.compare("content-disposition", Qt::CaseInsensitive) == 0) {
            part.name = headerParameter(value, "name");
            part.fileName = headerParameter(value, "filename");
        } else if (name.compare("content-type", Qt::CaseInsensitive) == 0) {
            part.contentType = value;
        }
    }
    return true;
}

} // namespace

QString headerParameter(QByteArrayView headerValue, QByteArrayView parameter)
{
    const QByteArray wanted = parameter.toByteArray().toLower();
    // The first parameter of that name wins if it is repeated.
    for (const Parameter &p : parameters(headerValue)) {
        if (p.name == wanted) {
            return QString::fromUtf8(p.value);
        }
    }
    return {};
}

QByteArray multipartBoundary(QByteArrayView contentType)
{
    const qsizetype semi = contentType.indexOf(';');
    const QByteArrayView type = (semi < 0 ? contentType : contentType.first(semi)).trimmed();
    if (type.compare("multipart/form-data", Qt::CaseInsensitive) != 0) {
        return {};
    }
    return headerParameter(contentType, "boundary").toUtf8();
}

std::optional<QList<MultipartPart>> parseMultipartForm(QByteArrayView contentType, QByteArrayView body)
{
    const QByteArray boundary = multipartBoundary(contentType);
    if (boundary.isEmpty()) {
        return std::nullopt;
    }
    const QByteArray delimiter = "--" + boundary;
    // Every part after the first starts at CRLF + delimiter; the body itself starts with the
    // delimiter (a preamble before it is allowed and ignored).
    qsizetype pos =
        body.startsWith(delimiter) ? 0 : body.indexOf(QByteArray(kCrLf.toByteArray() + delimiter));
    if (pos < 0) {
        return std::nullopt;
    }
    if (pos > 0) {
        pos += kCrLf.size();
    }
    const QByteArray separator = kCrLf.toByteArray() + delimiter;
    QList<MultipartPart> parts;
    while (true) {
        pos += delimiter.size();
        // Checked before the padding and CRLF, since the closing delimiter needs neither. Whatever
        // follows it is ignored, and a body holding just the closing delimiter gives an empty
        // list, not a failure.
        if (body.sliced(pos).startsWith("--")) {
            return parts; // the closing delimiter
        }
        // Transport padding after the delimiter, then CRLF.
        while (pos < body.size() && (body[pos] == ' ' || body[pos] == '\t')) {
            ++pos;
        }
        if (!body.sliced(pos).startsWith(kCrLf)) {
            return std::nullopt;
        }
        pos += kCrLf.size();
        MultipartPart part;
        qsizetype dataStart = 0;
        if (body.sliced(pos).startsWith(kCrLf)) {
            dataStart = pos + kCrLf.size(); // a part without headers
        } else {
            const qsizetype headerEnd = body.indexOf(kHeaderEnd, pos);
            if (headerEnd < 0 || !parsePartHeaders(body.sliced(pos, headerEnd - pos), part)) {
                return std::nullopt;
            }
            dataStart = headerEnd + kHeaderEnd.size();
        }
        // The CRLF before a delimiter belongs to the delimiter, so it is left out of the data.
        // With boundary X and body "--X\r\n\r\nhi\r\n--X--", dataStart is 7 and next is 9, giving
        // "hi"; pos then becomes 11, the start of the closing delimiter.
        const qsizetype next = body.indexOf(separator, dataStart);
        if (next < 0) {
            return std::nullopt;
        }
        part.data = body.sliced(dataStart, next - dataStart).toByteArray();
        parts.append(std::move(part));
        pos = next + kCrLf.size();
    }
}

} // namespace nimbrel::server
