#pragma once

#include <atomic>

class CFleetwardenClientDoc;

// A cache's link to the document that owns it: set once, later calls keep
// the first document.
class CDocumentPart {
public:
    void SetDocument(CFleetwardenClientDoc* document)
    {
        CFleetwardenClientDoc* none = nullptr;
        m_document.compare_exchange_strong(none, document);
    }
    CFleetwardenClientDoc* GetDocument() const { return m_document.load(); }

private:
    std::atomic<CFleetwardenClientDoc*> m_document{nullptr};
};
