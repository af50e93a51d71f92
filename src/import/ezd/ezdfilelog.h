#pragma once

#include <QString>

// The one writer of the optional text log named by EZD_LOG_FILE. Adds the
// local time stamp and the line end; callers compose the rest. Thread-safe,
// never reports a failure, and costs one environment lookup when unset.
void ezdFileLog(const QString& message);
