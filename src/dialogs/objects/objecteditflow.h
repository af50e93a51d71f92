#pragma once

#include <QtGlobal>

class MarkDocument;
class QWidget;

// The object list's "编辑…": runs the edit dialog of the object's kind
// (shape, image, I/O step, delay) through Prompts and, when it is accepted,
// applies it through the executor as one undo step. Only while the document
// is editable and the object unlocked. True when a step was recorded.
bool editObjectWithDialog(QWidget* parent, MarkDocument* document, quint64 id);
