/*
 * Turns an exchange XML file into record sets, each described by a transformation file parsed with
 * pugixml. Read checks the transformation first (fields, their types and paths), then loads the
 * exchange file once through LoadDocument and keeps it in m_document until SetXmlDataFile names
 * another file. LoadDocument bounds the file's size, recodes a declared non-Unicode encoding to
 * UTF-8, and refuses malformed XML and any DOCTYPE. Each record node the transformation's XPath
 * selects becomes one row of texts, read field by field with ValueAt.
 */
#include "XmlTransformProvider.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextCodec>

#include <pugixml.hpp>

struct TXmlTransformProvider::Document
{
    QByteArray buffer; // pugixml parses in place
    // Declared after buffer, so it is destroyed first; its nodes and texts point into buffer,
    // which therefore must not be changed or freed while it is in use.
    pugi::xml_document xml;
};

namespace {

// parse_doctype keeps a DOCTYPE as a node in the tree, where LoadDocument can find it and refuse
// the file; without that option the declaration would be skipped.
const unsigned kParseOptions = pugi::parse_default | pugi::parse_doctype;

QString FromUtf8(const char* text)
{
    return QString::fromUtf8(text);
}

// The encoding the XML declaration names; empty when there is none.
QString DeclaredEncoding(const QByteArray& data)
{
    // Only a declaration at the very first byte counts, and one not closed by "?>" gives empty.
    // The pattern allows a name of 1 to 40 letters, digits and ._:-, so <?xml version="1.0"
    // encoding="windows-1251"?> yields windows-1251.
    if (!data.startsWith("<?xml"))
        return QString();
    const qsizetype end = data.indexOf("?>");
    if (end < 0)
        return QString();
    static const QRegularExpression encoding(
        QStringLiteral("encoding\\s*=\\s*[\"']([A-Za-z0-9._:-]{1,40})[\"']"));
    const QRegularExpressionMatch match = encoding.match(QString::fromLatin1(data.left(end)));
    return match.hasMatch() ? match.captured(1) : QString();
}

bool HasByteOrderMark(const QByteArray& data)
{
    // The UTF-8, UTF-16 LE and UTF-16 BE byte order marks; with one present pugixml detects the
    // encoding itself.
    return data.startsWith("\xEF\xBB\xBF") || data.startsWith("\xFF\xFE") || data.startsWith("\xFE\xFF");
}

TExchangeRecordSet::FieldType ParseType(const QString& text, const QString& file)
{
    // A field without a type attribute is Text; an unknown type stops the read, naming the
    // transformation file.
    if (text.isEmpty() || text == QLatin1String("text"))
        return TExchangeRecordSet::FieldType::Text;
    if (text == QLatin1String("date"))
        return TExchangeRecordSet::FieldType::Date;
    if (text == QLatin1String("number"))
        return TExchangeRecordSet::FieldType::Number;
    if (text == QLatin1String("integer"))
        return TExchangeRecordSet::FieldType::Integer;
    throw EExchangeError(
        QStringLiteral("Неизвестный тип поля \"%1\" в файле преобразования %2").arg(text, file));
}

// A field's place relative to its record element: element names separated by "/",
// the last step possibly "@attribute"; "." is the record element itself.
struct SourcePath
{
    std::vector<std::string> elements;
    std::string attribute;
};

SourcePath ParseSource(const QString& text, const QString& file)
{
    SourcePath path;
    // An empty path makes ValueAt read the record element's own text.
    if (text == QLatin1String("."))
        return path;
    const QStringList steps = text.split(QLatin1Char('/'));
    // "Dates/@Begin" gives elements {Dates} and attribute Begin; "@" alone, "a//b", "@x/b" and
    // "a@b" throw, since an attribute may only be the last step and needs a name.
    for (int i = 0; i < steps.size(); ++i) {
        const QString& step = steps.at(i);
        const bool last = i == steps.size() - 1;
        if (last && step.startsWith(QLatin1Char('@')) && step.size() > 1)
            path.attribute = step.mid(1).toStdString();
        else if (!step.isEmpty() && !step.contains(QLatin1Char('@')))
            path.elements.push_back(step.toStdString());
        else
            throw EExchangeError(
                QStringLiteral("Неверный путь поля \"%1\" в файле преобразования %2").arg(text, file));
    }
    return path;
}

QString ValueAt(const pugi::xml_node& record, const SourcePath& path)
{
    pugi::xml_node node = record;
    // A missing element anywhere on the path gives a default QString, as does a missing attribute;
    // when several children share the name, the first is taken.
    for (const std::string& name : path.elements) {
        node = node.child(name.c_str());
        if (!node)
            return QString();
    }
    if (!path.attribute.empty()) {
        const pugi::xml_attribute attribute = node.attribute(path.attribute.c_str());
        return attribute ? FromUtf8(attribute.value()) : QString();
    }
    // An element that is present but empty holds an empty text, not a missing value.
    const char* text = node.text().get();
    return FromUtf8(text);
}

} // namespace

TXmlTransformProvider::TXmlTransformProvider() = default;
TXmlTransformProvider::~TXmlTransformProvider() = default;

void TXmlTransformProvider::SetXmlDataFile(const QString& path)
{
    m_path = path;
    m_document.reset();
}

void TXmlTransformProvider::LoadDocument()
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        throw EExchangeError(QStringLiteral("Не удалось открыть файл ") + m_path + QStringLiteral(": ") +
                             file.errorString());
    // Checked before any reading, so an oversized file costs no memory; the loop checks again,
    // since the file may grow while it is read.
    if (file.size() > kMaxFileSize)
        throw EExchangeError(QStringLiteral("Файл обмена слишком велик: ") + m_path);
    auto document = std::make_unique<Document>();
    // Read in pieces up to one byte past the limit (a file may grow while it is read): a
    // single read of the limit would take the whole limit's memory for any file.
    constexpr qint64 kPiece = qint64(1) << 20;
    document->buffer.reserve(file.size() + 1);
    // Each pass reads at most 1 MiB and never past the limit plus one byte: a file that reaches
    // 256 MiB + 1 byte stops the loop and is refused, while an empty piece (end of file or a read
    // error) ends it early.
    while (document->buffer.size() <= kMaxFileSize) {
        const QByteArray piece = file.read(qMin(kPiece, kMaxFileSize + 1 - document->buffer.size()));
        if (piece.isEmpty())
            break;
        document->buffer += piece;
    }
    if (document->buffer.size() > kMaxFileSize)
        throw EExchangeError(QStringLiteral("Файл обмена слишком велик: ") + m_path);

    // Without a byte order mark the buffer is taken as UTF-8, unless the declaration names another
    // encoding.
    pugi::xml_encoding encoding = pugi::encoding_utf8;
    if (HasByteOrderMark(document->buffer)) {
        encoding = pugi::encoding_auto;
    } else {
        // pugixml reads the Unicode encodings only; a file declared in another one (the
        // exchange files of the older programs are Windows-1251) is recoded first.
        const QString declared = DeclaredEncoding(document->buffer);
        const QString name = declared.toLower();
        if (!name.isEmpty() && name != QLatin1String("utf-8") && name != QLatin1String("utf8")) {
            QTextCodec* codec = QTextCodec::codecForName(declared.toLatin1());
            if (!codec)
                throw EExchangeError(QStringLiteral("Неизвестная кодировка файла обмена: ") + declared);
            // After recoding the buffer is UTF-8 while its declaration still names the old
            // encoding; passing encoding_utf8 explicitly makes pugixml read it as UTF-8 anyway.
            document->buffer = codec->toUnicode(document->buffer).toUtf8();
        }
    }
    // Parses inside buffer, which is why Document keeps it; the error's offset is a byte position
    // in that buffer, so after recoding it counts UTF-8 bytes.
    const pugi::xml_parse_result result = document->xml.load_buffer_inplace(
        document->buffer.data(), static_cast<size_t>(document->buffer.size()), kParseOptions, encoding);
    if (!result)
        throw EExchangeError(QStringLiteral("Ошибка в XML-файле обмена (позиция %1): %2")
                                 .arg(result.offset)
                                 .arg(FromUtf8(result.description())));
    // A DOCTYPE can only stand at the document's top level, so the direct children are enough to
    // find one.
    for (const pugi::xml_node& node : document->xml.children())
        if (node.type() == pugi::node_doctype)
            throw EExchangeError(
                QStringLiteral("Файл обмена содержит объявление DOCTYPE: такие файлы не читаются"));
    // Set only after every check, so a refused file leaves m_document empty and the next Read
    // loads the file again.
    m_document = std::move(document);
}

TExchangeRecordSet TXmlTransformProvider::Read(const QString& transformationFile)
{
    // The transformation is read and checked before the exchange file is loaded, so a wrong
    // transformation fails without reading a large data file.
    if (!QFileInfo(transformationFile).isFile())
        throw EExchangeError(QStringLiteral("Не найден файл преобразования ") + transformationFile);
    pugi::xml_document xtr;
    const pugi::xml_parse_result parsed = xtr.load_file(QFile::encodeName(transformationFile).constData());
    const pugi::xml_node root = xtr.child("transformation");
    const QString recordsPath = FromUtf8(root.attribute("records").value());
    // A parse error, a missing transformation element and an empty records attribute all give the
    // same message.
    if (!parsed || !root || recordsPath.isEmpty())
        throw EExchangeError(QStringLiteral("Неверный файл преобразования ") + transformationFile);

    QList<TExchangeRecordSet::Field> fields;
    std::vector<SourcePath> sources;
    // fields and sources grow together, so sources[i] is the path of field i.
    for (const pugi::xml_node& node : root.children("field")) {
        TExchangeRecordSet::Field field;
        field.name = FromUtf8(node.attribute("name").value());
        const QString from = FromUtf8(node.attribute("from").value());
        if (field.name.isEmpty() || from.isEmpty())
            throw EExchangeError(QStringLiteral("Поле без имени или пути в файле преобразования ") +
                                 transformationFile);
        field.type = ParseType(FromUtf8(node.attribute("type").value()), transformationFile);
        fields.append(field);
        sources.push_back(ParseSource(from, transformationFile));
    }

    // Later Reads with other transformations reuse the document parsed here.
    if (!m_document)
        LoadDocument();
    const QString expectedRoot = FromUtf8(root.attribute("root").value());
    // An empty root attribute skips this check.
    if (!expectedRoot.isEmpty() && FromUtf8(m_document->xml.document_element().name()) != expectedRoot)
        throw EExchangeError(QStringLiteral("Файл обмена не соответствует файлу преобразования ") +
                             transformationFile + QStringLiteral(": ожидался элемент ") + expectedRoot);

    pugi::xpath_node_set records;
    try {
        // pugixml throws on an XPath it cannot compile; the error is turned into EExchangeError
        // naming the transformation file.
        records = m_document->xml.select_nodes(recordsPath.toUtf8().constData());
    } catch (const std::exception& e) {
        throw EExchangeError(QStringLiteral("Неверный путь записей в файле преобразования ") +
                             transformationFile + QStringLiteral(": ") + FromUtf8(e.what()));
    }
    // Puts the nodes in document order, so records come out in the order they appear in the file.
    records.sort();
    TExchangeRecordSet recordSet(fields);
    // One row of texts, reused for every record; each field's entry is overwritten for every
    // record, so no value carries over from the one before.
    QVector<QString> texts(static_cast<int>(sources.size()));
    for (const pugi::xpath_node& record : records) {
        const pugi::xml_node node = record.node();
        // An XPath may select attributes or text; an attribute result has no node and is skipped,
        // and only element nodes become records.
        if (!node || node.type() != pugi::node_element)
            continue;
        for (size_t i = 0; i < sources.size(); ++i)
            texts[static_cast<int>(i)] = ValueAt(node, sources[i]);
        recordSet.AppendRecord(texts);
    }
    return recordSet;
}
