#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>

// The console's own DES engine (the Data Encryption Standard, FIPS 46-3),
// used in electronic code book mode with zero padding for the password
// transform. One engine serves one transform.
class DesCipher
{
public:
    DesCipher() = default;

    // Enciphers text under key and returns upper-case hexadecimal, 16
    // characters per 8-byte block.
    // Key: the first eight characters of key as Latin-1, zero-filled to 8 bytes.
    // Text: Latin-1 ("?" for characters outside it) up to its first NUL; the
    // last partial block is filled with zero bytes; an empty text gives "".
    QString encrypt(const QString &text, const QString &key);

    // The same on bytes: key is zero-filled or cut to 8 bytes, data is
    // zero-padded to whole blocks. Returns the raw enciphered blocks.
    QByteArray encryptBytes(const QByteArray &data, const QByteArray &key);

private:
    void setKey(const QByteArray &key);
    uint64_t encryptBlock(uint64_t block) const;

    std::array<uint64_t, 16> m_subKeys{}; // 48-bit round keys
};
