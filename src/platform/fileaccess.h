#pragma once

#include <QtGlobal>

class QFileDevice;

// File access beyond what QFile offers, through the file's native handle.

// Reads exactly length bytes at offset of an open file without moving its
// position, so several threads can read parts of one file at once. False on
// an error, an early end of file, or a device without a native handle; the
// file's own position and buffer are untouched either way.
bool readFileAt(QFileDevice& file, qint64 offset, char* data, qint64 length);

// Asks the system to start writing what has been written to the file so far
// to the disk, without waiting for it: a later flush to the disk then has
// less left to wait for. A hint only; it reports nothing and promises no
// durability. The file's buffer is flushed to the system first.
void startWriteBack(QFileDevice& file);
