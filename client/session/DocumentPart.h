#pragma once

#include <atomic>

class ICollectionDocument;

// A cache's link to the document that owns it: set once, later calls keep
// the first document.
class CDocumentPart {
public:
    void SetDocument(ICollectionDocument* document)
    {
        ICollectionDocument* none = nullptr;
        m_document.compare_exchange_strong(none, document);
    }
    ICollectionDocument* GetDocument() const { return m_document.load(); }

private:
    std::atomic<ICollectionDocument*> m_document{nullptr};
};
