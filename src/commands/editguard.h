#pragma once

#include "document/markdocument.h"

// The rule every mutating executor operation follows: an editable document
// whose lock this thread can take without waiting. Declare it first in the
// operation, so that it releases the lock after everything else has ended
// (recorders, batches) on every way out.
class DocumentEditLock
{
public:
    explicit DocumentEditLock(MarkDocument* document)
        : m_document(document && document->isEditable() && document->tryLock() ? document : nullptr)
    {
    }
    ~DocumentEditLock()
    {
        if (m_document)
            m_document->unlock();
    }
    DocumentEditLock(const DocumentEditLock&) = delete;
    DocumentEditLock& operator=(const DocumentEditLock&) = delete;

    explicit operator bool() const { return m_document != nullptr; }

private:
    MarkDocument* m_document;
};
