// Engine byte offsets and editor positions of the same text.
#include <QTest>

#include <string>

#include "app/position_map.h"
#include "app/text_encoding.h"

using quarvel::app::DecodeFileText;
using quarvel::app::EditorPositionFromOffset;
using quarvel::app::EncodeForEngine;
using quarvel::app::OffsetFromEditorPosition;
using quarvel::app::TPositionMap;
using quarvel::app::TTextEncoding;

// Checks the conversion between editor text, counted in UTF-16 units with one unit per line break,
// and engine text, counted in bytes with CR LF per break. Literal tables first pin down
// EncodeForEngine and EditorPositionFromOffset. Those two then serve as the reference for
// OffsetFromEditorPosition and for TPositionMap, whose answers are compared with theirs offset by
// offset. The last test goes from bytes to text and back through DecodeFileText. The declaration
// here lets the enum travel through the QFETCH tables.
Q_DECLARE_METATYPE(TTextEncoding)
Q_DECLARE_METATYPE(std::string)

namespace {

// Passes the length explicitly, so a NUL byte inside the text is kept; the Latin-1 test below
// starts with one.
QByteArray Bytes(const std::string& s) { return QByteArray(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

// Qt Test runs each slot once per row of the slot with the same name plus _data, or just once
// where there is none.
class PositionMapTest : public QObject {
  Q_OBJECT

 private slots:
  void encodesLikeTheFileOnDisk_data() {
    QTest::addColumn<QString>("editorText");
    QTest::addColumn<TTextEncoding>("encoding");
    QTest::addColumn<QByteArray>("engineText");
    QTest::newRow("line breaks become CR LF")
        << QStringLiteral("a\n\nb\n") << TTextEncoding::Utf8 << QByteArray("a\r\n\r\nb\r\n");
    QTest::newRow("umlaut in UTF-8") << QStringLiteral("ä\nx") << TTextEncoding::Utf8
                                     << QByteArray("\xC3\xA4\r\nx");
    QTest::newRow("umlaut in Latin-1") << QStringLiteral("ä\nx") << TTextEncoding::Latin1
                                       << QByteArray("\xE4\r\nx");
    QTest::newRow("euro sign has no Latin-1 byte")
        << QStringLiteral("a€b") << TTextEncoding::Latin1 << QByteArray("a?b");
    QTest::newRow("character beyond the BMP in UTF-8")
        << QStringLiteral("\U0001F600x") << TTextEncoding::Utf8 << QByteArray("\xF0\x9F\x98\x80x");
    QTest::newRow("character beyond the BMP in Latin-1 is one byte")
        << QStringLiteral("\U0001F600x") << TTextEncoding::Latin1 << QByteArray("?x");
    // Half a pair has no UTF-8 form, so the three bytes EF BF BD of U+FFFD stand in for it.
    QTest::newRow("lone surrogate") << (QString(QChar(0xD800)) + u'x') << TTextEncoding::Utf8
                                    << QByteArray("\xEF\xBF\xBDx");
  }
  void encodesLikeTheFileOnDisk() {
    QFETCH(QString, editorText);
    QFETCH(TTextEncoding, encoding);
    QFETCH(QByteArray, engineText);
    QCOMPARE(Bytes(EncodeForEngine(editorText, encoding)), engineText);
  }

  void offsetsMapToTheCharacterHoldingThem_data() {
    QTest::addColumn<QString>("editorText");
    QTest::addColumn<TTextEncoding>("encoding");
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<int>("position");
    const QString lines = QStringLiteral("a\nb");  // engine: a CR LF b
    QTest::newRow("start") << lines << TTextEncoding::Utf8 << qint64(0) << 0;
    QTest::newRow("CR of the break") << lines << TTextEncoding::Utf8 << qint64(1) << 1;
    QTest::newRow("LF of the break") << lines << TTextEncoding::Utf8 << qint64(2) << 1;
    QTest::newRow("after the break") << lines << TTextEncoding::Utf8 << qint64(3) << 2;
    QTest::newRow("end") << lines << TTextEncoding::Utf8 << qint64(4) << 3;
    // Offsets outside the text are clamped, not rejected: 400 gives the end position 3, and -7 in
    // the next row gives 0.
    QTest::newRow("beyond the end") << lines << TTextEncoding::Utf8 << qint64(400) << 3;
    QTest::newRow("negative") << lines << TTextEncoding::Utf8 << qint64(-7) << 0;

    const QString umlauts = QStringLiteral("äö\nx");  // UTF-8: C3 A4 C3 B6 CR LF x
    QTest::newRow("second byte of ä") << umlauts << TTextEncoding::Utf8 << qint64(1) << 0;
    QTest::newRow("ö") << umlauts << TTextEncoding::Utf8 << qint64(2) << 1;
    QTest::newRow("x after umlauts") << umlauts << TTextEncoding::Utf8 << qint64(6) << 3;
    // Here each umlaut is one byte (E4 F6 CR LF x), so x sits at offset 4 instead of 6, while its
    // editor position stays 3.
    QTest::newRow("x after Latin-1 umlauts") << umlauts << TTextEncoding::Latin1 << qint64(4) << 3;

    const QString wide = QStringLiteral("\U0001F600x");  // two editor positions, four bytes
    QTest::newRow("inside a 4-byte character") << wide << TTextEncoding::Utf8 << qint64(3) << 0;
    // The position jumps from 0 to 2 because the pair fills positions 0 and 1; no offset maps to
    // 1.
    QTest::newRow("after a 4-byte character") << wide << TTextEncoding::Utf8 << qint64(4) << 2;
    QTest::newRow("after it in Latin-1") << wide << TTextEncoding::Latin1 << qint64(1) << 2;
  }
  void offsetsMapToTheCharacterHoldingThem() {
    QFETCH(QString, editorText);
    QFETCH(TTextEncoding, encoding);
    QFETCH(qint64, offset);
    QFETCH(int, position);
    QCOMPARE(EditorPositionFromOffset(editorText, encoding, offset), position);
  }

  // Every character start maps to its byte offset and back, and the bytes
  // from that offset on are the encoding of the text from that position on.
  void everyPositionRoundTrips() {
    const QString text =
        QStringLiteral("<?php\n// Grüße \U0001F600\nclass Ä { }\n\n$s = 'ß';\n?>");
    // Latin-1 turns the emoji into '?', but the round trip still holds, since positions and
    // encoded bytes are compared, not decoded text.
    for (TTextEncoding encoding : {TTextEncoding::Utf8, TTextEncoding::Latin1}) {
      const std::string engine = EncodeForEngine(text, encoding);
      // The end position is included: its offset is the size of the engine text, where substr
      // still returns an empty string.
      for (int p = 0; p <= text.size(); ++p) {
        // A position between the halves of a pair has no byte offset of its own; mapping back
        // would give the start of the pair, not p.
        if (p < text.size() && text[p].isLowSurrogate()) continue;
        const qint64 offset = OffsetFromEditorPosition(text, encoding, p);
        QCOMPARE(EditorPositionFromOffset(text, encoding, offset), p);
        QCOMPARE(Bytes(engine.substr(static_cast<std::size_t>(offset))),
                 Bytes(EncodeForEngine(QStringView(text).mid(p), encoding)));
      }
    }
  }

  // The map made once per text gives, for every offset, what the walk over
  // the whole text gives: made while encoding the editor text, and made from
  // the engine's text of a loaded file.
  void mapAgreesWithTheWalkAtEveryOffset_data() {
    QTest::addColumn<QString>("editorText");
    QTest::addColumn<TTextEncoding>("encoding");
    const QString mixed = QStringLiteral(
        "<?php\n// Grüße \U0001F600 äö\nclass Ä { }\n\n\n$s = 'ß€';\nx\U0001F600\n?>");
    QTest::newRow("UTF-8, mixed lines") << mixed << TTextEncoding::Utf8;
    // The euro sign and the emoji become '?', so the bytes no longer decode to this text and only
    // the encoded map is checked.
    QTest::newRow("Latin-1, mixed lines") << mixed << TTextEncoding::Latin1;
    // The byte FF never occurs in UTF-8, so the decoder has to choose Latin-1 and the loaded map
    // is checked too.
    QTest::newRow("Latin-1 umlauts, as from a file")
        << QStringLiteral("<?php\n// Grüße\nclass Ä { }\n\xFF") << TTextEncoding::Latin1;
    QTest::newRow("ASCII, ends in a line break") << QStringLiteral("a\nbc\n") << TTextEncoding::Utf8;
    // Splitting an empty string yields one empty line, so the map must report one line, not zero.
    QTest::newRow("empty") << QString() << TTextEncoding::Utf8;
    QTest::newRow("only line breaks") << QStringLiteral("\n\n") << TTextEncoding::Latin1;
    QTest::newRow("lone surrogate") << (QStringLiteral("a\n") + QChar(0xDC00) + u'b')
                                    << TTextEncoding::Utf8;
  }
  void mapAgreesWithTheWalkAtEveryOffset() {
    QFETCH(QString, editorText);
    QFETCH(TTextEncoding, encoding);
    const QStringList lines = editorText.split(u'\n');
    // The map asks for a line's text by index while looking up a position; the line comes without
    // its break.
    auto lineText = [&](int line) { return lines.at(line); };

    TPositionMap encoded;
    const std::string engine = TPositionMap::Encode(editorText, encoding, encoded);
    QCOMPARE(Bytes(engine), Bytes(EncodeForEngine(editorText, encoding)));
    QCOMPARE(encoded.Bytes(), qint64(engine.size()));
    QCOMPARE(encoded.Units(), int(editorText.size()));
    QCOMPARE(encoded.LineCount(), int(lines.size()));
    // Starts one before the text and runs two past its end, so the clamping is compared as well.
    for (qint64 offset = -1; offset <= qint64(engine.size()) + 2; ++offset) {
      QCOMPARE(encoded.Position(offset, lineText),
               EditorPositionFromOffset(editorText, encoding, offset));
    }

    // A file's bytes map the same when they decode to this editor text.
    const auto decoded = DecodeFileText(engine);
    // Lossy rows stop here, as do plain ASCII rows marked Latin-1, because ASCII bytes decode as
    // UTF-8.
    if (decoded.Encoding != encoding ||
        QString(decoded.Text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")) != editorText) {
      return;
    }
    const TPositionMap loaded = TPositionMap::FromEngineText(engine, encoding);
    QCOMPARE(loaded.Units(), int(editorText.size()));
    for (qint64 offset = -1; offset <= qint64(engine.size()) + 2; ++offset) {
      QCOMPARE(loaded.Position(offset, lineText),
               EditorPositionFromOffset(editorText, encoding, offset));
    }
  }

  // QTextDocument's raw text separates lines by U+2029.
  void paragraphSeparatorIsALineBreak() {
    TPositionMap map;
    QCOMPARE(Bytes(TPositionMap::Encode(QStringLiteral("a\u2029b"), TTextEncoding::Latin1, map)),
             QByteArray("a\r\nb"));
    QCOMPARE(map.LineCount(), 2);
    // The bytes are a, CR, LF, b, so offset 3 is b at position 2. No line text is supplied, so the
    // answer must come without it.
    QCOMPARE(map.Position(3, {}), 2);
  }

  void decodesUtf8ElseLatin1AndEncodesBackTheSameBytes() {
    const std::string utf8 = "<?php\r\n// Grüße\r\n$x = '€';\r\n";
    auto decoded = DecodeFileText(utf8);
    QCOMPARE(decoded.Encoding, TTextEncoding::Utf8);
    QVERIFY(decoded.Text.contains(QStringLiteral("Grüße")));
    // Decoding keeps CR LF, while encoding writes CR LF for each '\n'; the breaks are therefore
    // folded first, as in editor text.
    QCOMPARE(Bytes(EncodeForEngine(decoded.Text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
                                   decoded.Encoding)),
             Bytes(utf8));

    // Every byte but CR and LF, which is not UTF-8: one character each.
    std::string latin1;
    // CR and LF are left out because encoding would turn the LF into two bytes. That leaves 256 -
    // 2 = 254 characters.
    for (int b = 0; b < 256; ++b) {
      if (b != '\r' && b != '\n') latin1 += static_cast<char>(b);
    }
    decoded = DecodeFileText(latin1);
    QCOMPARE(decoded.Encoding, TTextEncoding::Latin1);
    QCOMPARE(decoded.Text.size(), qsizetype(254));
    // Both skipped bytes lie below E4, so its character moved down by two, to index 226.
    QCOMPARE(decoded.Text[0xE4 - 2], QChar(u'ä'));
    QCOMPARE(Bytes(EncodeForEngine(decoded.Text, decoded.Encoding)), Bytes(latin1));
  }
};

// No application object is created; the tests use only strings and maps, no widgets or event loop.
QTEST_APPLESS_MAIN(PositionMapTest)
#include "position_map_test.moc"
