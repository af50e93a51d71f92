#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>

// Code page 936 (GBK) for the font readers: SHX fonts number their East Asian
// shapes by a character's GBK bytes, JSF fonts store codes and names in GBK.
// Qt's converter (through ICU) is preferred; glibc's iconv "CP936" stands in
// when Qt was built without it.
namespace GbkCodec {

enum class Backend { Auto, Qt, Iconv };

// Whether the backend can convert at all on this machine.
bool isAvailable(Backend backend = Backend::Auto);

// The GBK byte sequence of one character: one byte for ASCII (and the few
// single-byte extras), two for the rest; empty when GBK has no such character.
QByteArray encode(char32_t ch, Backend backend = Backend::Auto);
inline QByteArray encode(QChar ch, Backend backend = Backend::Auto)
{
    return encode(char32_t(ch.unicode()), backend);
}

// Decodes a GBK byte sequence; undecodable bytes become U+FFFD.
QString decode(const QByteArray& bytes, Backend backend = Backend::Auto);

} // namespace GbkCodec
