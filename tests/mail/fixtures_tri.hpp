#pragma once
// Small attachment fixtures for the sorting batch: PDFs and e-invoice XML.

#include <string>

namespace velquin::tests {

// A minimal PDF; with `fichier_joint`, it embeds a file of that name.
inline std::string pdf_minimal(const std::string& fichier_joint = "") {
    std::string pdf =
        "%PDF-1.7\n"
        "1 0 obj << /Type /Catalog /Pages 2 0 R";
    if (!fichier_joint.empty()) pdf += " /Names << /EmbeddedFiles << /Names [(" + fichier_joint + ") 4 0 R] >> >>";
    pdf +=
        " >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >> endobj\n";
    if (!fichier_joint.empty())
        pdf += "4 0 obj << /Type /Filespec /F (" + fichier_joint + ") /UF (" + fichier_joint +
               ") /AFRelationship /Alternative >> endobj\n";
    pdf += "trailer << /Root 1 0 R >>\n%%EOF\n";
    return pdf;
}

// A Cross Industry Invoice (Factur-X / ZUGFeRD / XRechnung CII); `bourrage`
// bytes of comment push the root element further in.
inline std::string xml_cii(std::size_t bourrage = 0) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!--" + std::string(bourrage, 'x') +
           "-->\n<rsm:CrossIndustryInvoice "
           "xmlns:rsm=\"urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100\">"
           "<rsm:ExchangedDocument><ram:ID>F-2026-001</ram:ID></rsm:ExchangedDocument>"
           "</rsm:CrossIndustryInvoice>\n";
}

// A UBL credit note.
inline std::string xml_ubl_avoir() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<CreditNote xmlns=\"urn:oasis:names:specification:ubl:schema:xsd:CreditNote-2\">"
           "<cbc:ID>A-17</cbc:ID></CreditNote>\n";
}

}  // namespace velquin::tests
