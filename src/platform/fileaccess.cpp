/*
 * Works on the native descriptor beneath a QFileDevice, so reads bypass Qt's buffer.
 */
#include "platform/fileaccess.h"

#include <QFileDevice>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

bool readFileAt(QFileDevice& file, qint64 offset, char* data, qint64 length)
{
    const int handle = file.handle();
    if (handle < 0 || offset < 0 || length < 0)
        return false;
    while (length > 0) {
        const ssize_t got = ::pread(handle, data, size_t(length), off_t(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        // pread may deliver less than asked: with 100 wanted and 60 got, 40 remain at offset + 60.
        data += got;
        offset += got;
        length -= got;
    }
    return true;
}

void startWriteBack(QFileDevice& file)
{
    if (!file.flush())
        return;
    const int handle = file.handle();
    // Offset 0 with length 0 covers the file to its end.
    if (handle >= 0)
        ::sync_file_range(handle, 0, 0, SYNC_FILE_RANGE_WRITE);
}
