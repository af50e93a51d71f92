#include "platform/gbkcodec.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <cerrno>
#include <iconv.h>

namespace {

constexpr const char* kQtName = "GBK";
constexpr const char* kIconvName = "CP936";
constexpr const char* kIconvUtf32 = "UTF-32LE";
constexpr char16_t kReplacement = 0xFFFD;
constexpr char kSentinel = '\n';

bool qtAvailable()
{
    static const bool available = QStringEncoder(kQtName).isValid();
    return available;
}

bool iconvAvailable()
{
    static const bool available = [] {
        iconv_t cd = iconv_open(kIconvName, kIconvUtf32);
        if (cd == iconv_t(-1))
            return false;
        iconv_close(cd);
        return true;
    }();
    return available;
}

GbkCodec::Backend resolve(GbkCodec::Backend backend)
{
    if (backend != GbkCodec::Backend::Auto)
        return backend;
    return qtAvailable() ? GbkCodec::Backend::Qt : GbkCodec::Backend::Iconv;
}

// RAII for one iconv descriptor; conversions are short, so one per call.
class IconvHandle
{
public:
    IconvHandle(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~IconvHandle()
    {
        if (valid())
            iconv_close(m_cd);
    }
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;
    bool valid() const { return m_cd != iconv_t(-1); }
    iconv_t get() const { return m_cd; }

private:
    iconv_t m_cd;
};

QByteArray encodeQt(char32_t ch)
{
    // A fresh state per character: the converter's error flag is sticky.
    QStringEncoder encoder(kQtName, QStringConverter::Flag::Stateless);
    if (!encoder.isValid())
        return {};
    const QString text = QString::fromUcs4(&ch, 1);
    const QByteArray bytes = encoder.encode(text);
    if (encoder.hasError())
        return {};
    return bytes;
}

QByteArray encodeIconv(char32_t ch)
{
    IconvHandle cd(kIconvName, kIconvUtf32);
    if (!cd.valid())
        return {};
    unsigned char in[4] = {uchar(ch), uchar(ch >> 8), uchar(ch >> 16), uchar(ch >> 24)};
    char out[8] = {};
    char* inPtr = reinterpret_cast<char*>(in);
    char* outPtr = out;
    size_t inLeft = sizeof in;
    size_t outLeft = sizeof out;
    if (iconv(cd.get(), &inPtr, &inLeft, &outPtr, &outLeft) == size_t(-1))
        return {};
    if (iconv(cd.get(), nullptr, nullptr, &outPtr, &outLeft) == size_t(-1))
        return {};
    return QByteArray(out, int(outPtr - out));
}

QString decodeQt(const QByteArray& bytes)
{
    QStringDecoder decoder(kQtName, QStringConverter::Flag::Stateless);
    if (!decoder.isValid())
        return {};
    // The converter keeps a lead byte cut off at the end as pending state and
    // never reports it; an ASCII sentinel forces it out as a replacement.
    QString text = decoder.decode(bytes + kSentinel);
    if (text.endsWith(QLatin1Char(kSentinel)))
        text.chop(1);
    return text;
}

QString decodeIconv(const QByteArray& bytes)
{
    IconvHandle cd(kIconvUtf32, kIconvName);
    if (!cd.valid())
        return {};
    QString result;
    char* inPtr = const_cast<char*>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    while (inLeft > 0) {
        char32_t buffer[64];
        char* outPtr = reinterpret_cast<char*>(buffer);
        size_t outLeft = sizeof buffer;
        const size_t rc = iconv(cd.get(), &inPtr, &inLeft, &outPtr, &outLeft);
        const qsizetype produced = qsizetype((sizeof buffer - outLeft) / sizeof(char32_t));
        result += QString::fromUcs4(buffer, produced);
        if (rc != size_t(-1))
            continue;
        if (errno == E2BIG)
            continue;
        // EILSEQ: a byte GBK does not know; EINVAL: a lead byte cut off at the end.
        result += QChar(kReplacement);
        ++inPtr;
        --inLeft;
    }
    return result;
}

} // namespace

namespace GbkCodec {

bool isAvailable(Backend backend)
{
    switch (backend) {
    case Backend::Qt:
        return qtAvailable();
    case Backend::Iconv:
        return iconvAvailable();
    case Backend::Auto:
        break;
    }
    return qtAvailable() || iconvAvailable();
}

QByteArray encode(char32_t ch, Backend backend)
{
    // Surrogate code points are not characters; GBK has nothing above the BMP.
    if (ch > 0xFFFF || (ch >= 0xD800 && ch <= 0xDFFF))
        return {};
    return resolve(backend) == Backend::Qt ? encodeQt(ch) : encodeIconv(ch);
}

QString decode(const QByteArray& bytes, Backend backend)
{
    return resolve(backend) == Backend::Qt ? decodeQt(bytes) : decodeIconv(bytes);
}

} // namespace GbkCodec
