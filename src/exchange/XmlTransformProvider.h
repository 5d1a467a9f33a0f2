#pragma once

#include "ExchangeRecordSet.h"

#include <QString>

#include <memory>

// Reads the record sets of an exchange XML file through transformation files (".xtr").
// The XML file is read and checked once, at the first record set; every transformation
// then walks the same document. A transformation file names the repeating element of one
// record set and, for each field, where its value lies relative to that element:
//
//   <transformation root="Exchange3ZK" records="/Exchange3ZK/Licenses/License">
//     <field name="GUID" from="@CompanyGUID"/>
//     <field name="DateBegin" from="Dates/@Begin" type="date"/>
//   </transformation>
//
// Exchange files come from anyone: a file above kMaxFileSize, a DOCTYPE (and with it any
// entity declaration) or malformed XML is refused with EExchangeError.
class TXmlTransformProvider
{
public:
    static constexpr qint64 kMaxFileSize = qint64(256) << 20;

    TXmlTransformProvider();
    ~TXmlTransformProvider();
    TXmlTransformProvider(const TXmlTransformProvider&) = delete;
    TXmlTransformProvider& operator=(const TXmlTransformProvider&) = delete;

    // The exchange XML file the record sets come from; read at the next Read.
    void SetXmlDataFile(const QString& path);
    // The record set that transformationFile makes of the XML file. EExchangeError when
    // the transformation file is missing or wrong or the XML file cannot be read or does
    // not fit the transformation.
    TExchangeRecordSet Read(const QString& transformationFile);

private:
    void LoadDocument();

    struct Document;
    QString m_path;
    std::unique_ptr<Document> m_document;
};
