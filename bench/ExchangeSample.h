/*
 * Builds a whole exchange XML document in one QString and writes it to a file as UTF-8. After a
 * head with one organization come N License elements, then per licence nine Stage, eight Volume,
 * four Output, six Indicator and three Document elements, each kind in its own section. Every
 * record after the License section names its licence by a LUID made of that License's Series,
 * Number and Type, so each record points at a licence written earlier in the same file. Only the
 * static key lists outlive a call.
 */
#pragma once

// Synthetic exchange files: one subsoil user with N licences, every record set filled
// (stages, works, production, technical figures, documents), in the vocabulary of the
// shipped transformation files. Used by the import benchmark.

#include <QFile>
#include <QString>
#include <QStringList>

namespace ExchangeSample {

// Returns false when the file cannot be opened for writing or the write reports no bytes; with
// zero licences the file still holds the organization and every section, empty.
inline bool Write(const QString& path, int licences)
{
    // One Stage element per key and licence, so the Stages section holds 9 × N elements.
    static const QStringList stages = {
        QStringLiteral("GeoLrnProj"), QStringLiteral("GeoLrnNP"),   QStringLiteral("GeoLrnNA"),
        QStringLiteral("GeoLrnNR"),   QStringLiteral("ExplProj"),   QStringLiteral("Expl"),
        QStringLiteral("ResExpert"),  QStringLiteral("TechScheme"), QStringLiteral("DevStart")};
    // Keys of the Volumes group, eight elements per licence; the output and indicator lists below
    // give four and six.
    static const QStringList volumes = {
        QStringLiteral("VolSeismic2D"),      QStringLiteral("VolSeismic3D"),
        QStringLiteral("VolSearchDrilling"), QStringLiteral("VolExplDrilling"),
        QStringLiteral("VolSearchWells"),    QStringLiteral("VolExplWells"),
        QStringLiteral("VolWellTests"),      QStringLiteral("VolCore")};
    static const QStringList outputs = {QStringLiteral("DigOil"), QStringLiteral("DigCondensate"),
                                        QStringLiteral("DigGas"), QStringLiteral("DigAssocGas")};
    static const QStringList indicators = {
        QStringLiteral("TechProdWells"),     QStringLiteral("TechInjWells"),
        QStringLiteral("TechNewWells"),      QStringLiteral("TechInjection"),
        QStringLiteral("TechDepletionRate"), QStringLiteral("TechAssocGasUse")};
    // Picked by i % 3 both for the License Type and inside the LUID, which keeps the two in step.
    static const QStringList types = {QStringLiteral("НП"), QStringLiteral("НЭ"), QStringLiteral("НР")};
    // The Organization element and every License's CompanyGUID carry this one value, tying all
    // licences to the single organization.
    const QString guid = QStringLiteral("{3F2B8C1A-7D4E-4A6B-9C21-5E8F0A1B2C3D}");
    // Licence 7 gives the prefix, "00007" and the second type, the same Series, Number and Type
    // its License element receives.
    auto luid = [](int i) {
        return QStringLiteral("ХМН%1%2").arg(i, 5, 10, QLatin1Char('0')).arg(types.at(i % 3));
    };
    QString x;
    // About 5,000 characters per licence plus 4,000 for head and tail, so the appends rarely
    // reallocate; a longer text still grows the string.
    x.reserve(licences * 5000 + 4000);
    x += QStringLiteral(
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Exchange3ZK>\n"
             "<Meta Program=\"Статистика 3-ЖК\" Version=\"1.7\" Created=\"2016-02-11\"/>\n"
             "<Organizations><Organization GUID=\"%1\"><YearInfo>2015</YearInfo><LegalForm>ООО</LegalForm>"
             "<Name>Берёзовый Яр Нефть</Name><HoldingTitle>Нет</HoldingTitle>"
             "<Director FIO=\"Ветлугин Аркадий Семёнович\" Job=\"Генеральный директор\"/>"
             "<Contact FIO=\"Журавская Нина Олеговна\" Job=\"Ведущий геолог\" CityCode=\"3467\" "
             "Phone=\"32-14-57\"/><PostalAddress Index=\"628011\" City=\"Ханты-Мансийск\" "
             "Street=\"ул. Таёжная\" House=\"17\"/><Codes OKPO=\"48213675\"/></Organization>"
             "</Organizations>\n<Licenses>\n")
             .arg(guid);
    // Number is the index padded to five digits, as in the LUID, while Name uses the index
    // unpadded.
    for (int i = 0; i < licences; ++i)
        x += QStringLiteral(
                 "<License CompanyGUID=\"%1\"><SubjRF>Ханты-Мансийский автономный округ — Югра</SubjRF>"
                 "<Series>ХМН</Series><Number>%2</Number><Type>%3</Type><Name>Участок № %4</Name>"
                 "<DateBegin>2008-04-15</DateBegin><DateEnd>2033-04-14</DateEnd>"
                 "<ProductType>нефть, газ</ProductType><State>1</State>"
                 "<FirstLicense RegDate=\"1998-09-01\" Series=\"ХМН\" Number=\"00871\" Type=\"НП\" "
                 "Name=\"Первоначальный участок\"/></License>\n")
                 .arg(guid)
                 .arg(i, 5, 10, QLatin1Char('0'))
                 .arg(types.at(i % 3))
                 .arg(i);
    x += QStringLiteral("</Licenses>\n<Stages>\n");
    for (int i = 0; i < licences; ++i)
        for (const QString& stage : stages)
            x += QStringLiteral("<Stage LUID=\"%1\" FieldName=\"%2\"><DatePlan>2013-06-30</DatePlan>"
                                "<DateFakt>2013-07-18</DateFakt><Organ>ЦКР Роснедра</Organ>"
                                "<ProtocolNumber>%3</ProtocolNumber></Stage>\n")
                     .arg(luid(i), stage)
                     .arg(5000 + i);
    x += QStringLiteral("</Stages>\n");
    // Writes one group element holding, for each licence and each key, an element whose Plan and
    // Fact follow the key's position k: k = 2 gives Plan 102.5 and Fact 92.25.
    auto figures = [&](const QString& group, const QString& element, const QStringList& keys) {
        x += QLatin1Char('<') + group + QStringLiteral(">\n");
        for (int i = 0; i < licences; ++i)
            for (int k = 0; k < keys.size(); ++k)
                x += QStringLiteral("<%1 LUID=\"%2\" FieldName=\"%3\" Plan=\"%4.5\" Fact=\"%5.25\"/>\n")
                         .arg(element, luid(i), keys.at(k))
                         .arg(100 + k)
                         .arg(90 + k);
        x += QStringLiteral("</") + group + QStringLiteral(">\n");
    };
    figures(QStringLiteral("Volumes"), QStringLiteral("Volume"), volumes);
    figures(QStringLiteral("Production"), QStringLiteral("Output"), outputs);
    figures(QStringLiteral("Technology"), QStringLiteral("Indicator"), indicators);
    x += QStringLiteral("<Documents>\n");
    // Three documents per licence, StageLine 1 to 3, protocol numbers 7000 + i.
    for (int i = 0; i < licences; ++i)
        for (int line = 1; line <= 3; ++line)
            x += QStringLiteral(
                     "<Document LUID=\"%1\" StageLine=\"%2\"><Name>Проект %3</Name><Date>2013-07-18</Date>"
                     "<Organ>ЦКР Роснедра</Organ><ProtocolNumber>%4</ProtocolNumber></Document>\n")
                     .arg(luid(i))
                     .arg(line)
                     .arg(i)
                     .arg(7000 + i);
    x += QStringLiteral("</Documents>\n</Exchange3ZK>\n");
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(x.toUtf8()) > 0;
}

} // namespace ExchangeSample
