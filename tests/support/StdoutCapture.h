#pragma once

#include <QByteArray>
#include <QTemporaryFile>

#include <cstdio>
#include <unistd.h>

// Captures what the process writes to standard output (or to another of
// its descriptors: standard error, where a library writes its own lines
// past Qt's message handler) from its construction until it is destroyed or
// its text is first asked for. What a child process the capture's time
// writes there too.
class StdoutCapture
{
public:
    explicit StdoutCapture(int descriptor = STDOUT_FILENO)
        : m_descriptor(descriptor)
    {
        if (!m_file.open())
            return;
        std::fflush(nullptr);
        m_saved = ::dup(m_descriptor);
        if (m_saved >= 0 && ::dup2(m_file.handle(), m_descriptor) < 0) {
            ::close(m_saved);
            m_saved = -1;
        }
    }
    ~StdoutCapture() { restore(); }

    // False when standard output could not be redirected.
    [[nodiscard]] bool isCapturing() const { return m_saved >= 0; }

    QByteArray text()
    {
        restore();
        m_file.seek(0);
        return m_file.readAll();
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(nullptr);
        ::dup2(m_saved, m_descriptor);
        ::close(m_saved);
        m_saved = -1;
    }

    QTemporaryFile m_file;
    int m_descriptor;
    int m_saved = -1;
};
