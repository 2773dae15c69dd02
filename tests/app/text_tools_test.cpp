// The pieces the window keeps its tree and its find bar honest with, without
// a window: the edits carried from the analysed text to the text as it is
// now and back, and the search in linear time.
#include <QTest>

#include <stop_token>
#include <string>

#include "app/edit_map.h"
#include "app/text_search.h"

using namespace quarvel::app;

class TextToolsTest : public QObject {
  Q_OBJECT

 private slots:
  // Each row: edits in the order they were made, then an offset of the
  // analysed text and where it is now (-1: removed).
  void offsetsFollowTheEdits_data() {
    QTest::addColumn<QList<QList<qint64>>>("edits");
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<qint64>("now");
    using E = QList<QList<qint64>>;
    QTest::newRow("no edit") << E{} << qint64{7} << qint64{7};
    QTest::newRow("insert before") << E{{2, 0, 5}} << qint64{7} << qint64{12};
    QTest::newRow("insert right at it") << E{{7, 0, 5}} << qint64{7} << qint64{12};
    QTest::newRow("insert after") << E{{8, 0, 5}} << qint64{7} << qint64{7};
    QTest::newRow("delete before") << E{{1, 3, 0}} << qint64{7} << qint64{4};
    QTest::newRow("delete up to it") << E{{4, 3, 0}} << qint64{7} << qint64{4};
    QTest::newRow("delete it") << E{{6, 2, 0}} << qint64{7} << qint64{-1};
    QTest::newRow("replace around it") << E{{5, 4, 1}} << qint64{7} << qint64{-1};
    // Typed character by character, then taken back by undo: as before.
    QTest::newRow("typed and undone")
        << E{{3, 0, 1}, {4, 0, 1}, {5, 0, 1}, {3, 3, 0}} << qint64{7} << qint64{7};
    // Backspace three times before it, then typing two characters there.
    QTest::newRow("backspace, then typing")
        << E{{6, 1, 0}, {5, 1, 0}, {4, 1, 0}, {4, 0, 2}} << qint64{7} << qint64{6};
    // Forward delete three times right before it: it goes with the third.
    QTest::newRow("delete forward into it")
        << E{{5, 1, 0}, {5, 1, 0}, {5, 1, 0}} << qint64{7} << qint64{-1};
    // A method added before it, then removed (undo of a paste).
    QTest::newRow("pasted and undone") << E{{2, 0, 40}, {2, 40, 0}} << qint64{7} << qint64{7};
  }
  void offsetsFollowTheEdits() {
    QFETCH(QList<QList<qint64>>, edits);
    QFETCH(qint64, offset);
    QFETCH(qint64, now);
    TEditMap map;
    for (const QList<qint64>& edit : edits) map.Add(edit[0], edit[1], edit[2]);
    const std::optional<std::int64_t> current = map.ToCurrent(offset);
    QCOMPARE(current.value_or(-1), now);
    // And back: a place that survived maps back to itself.
    if (current) QCOMPARE(map.ToAnalysed(*current), offset);
  }

  // A place in inserted text maps back to where the insertion was made.
  void insertedTextMapsBackToItsPlace() {
    TEditMap map;
    map.Add(10, 0, 20);  // [10, 30) now is new
    map.Add(50, 5, 0);   // deletes [30, 35) of the analysed text
    QCOMPARE(map.ToAnalysed(9), 9);
    QCOMPARE(map.ToAnalysed(10), 10);
    QCOMPARE(map.ToAnalysed(29), 10);
    QCOMPARE(map.ToAnalysed(30), 10);
    QCOMPARE(map.ToAnalysed(50), 35);
    QCOMPARE(map.ToAnalysed(51), 36);
    QVERIFY(!map.ToCurrent(32));
    QCOMPARE(map.ToCurrent(35).value_or(-1), 50);
  }

  // Forward and backward, around the ends, ASCII letters in any case, bytes
  // beyond ASCII as they are; matches that overlap and needles whose
  // prefixes repeat (the failure links of the search).
  void findsLikeAPlainSearch_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("needle");
    QTest::addColumn<bool>("forward");
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("found");
    QTest::newRow("forward") << QByteArray("abc abc abc") << QByteArray("abc") << true
                             << qint64{1} << qint64{4};
    QTest::newRow("forward at from") << QByteArray("abc abc") << QByteArray("abc") << true
                                     << qint64{4} << qint64{4};
    QTest::newRow("around the end") << QByteArray("abc abc xyz") << QByteArray("abc") << true
                                    << qint64{5} << qint64{0};
    QTest::newRow("backward") << QByteArray("abc abc abc") << QByteArray("abc") << false
                              << qint64{8} << qint64{4};
    QTest::newRow("around the start") << QByteArray("xyz abc abc") << QByteArray("abc") << false
                                      << qint64{3} << qint64{8};
    QTest::newRow("any case") << QByteArray("<?php CLASS Foo") << QByteArray("class foo") << true
                              << qint64{0} << qint64{6};
    QTest::newRow("umlauts as bytes") << QByteArray("gr\xc3\xbcn GR\xc3\x9cN") << QByteArray("gr\xc3\x9cn")
                                      << true << qint64{0} << qint64{6};
    QTest::newRow("repeating prefix") << QByteArray("aaaaab") << QByteArray("aaab") << true
                                      << qint64{0} << qint64{2};
    QTest::newRow("overlapping, backward") << QByteArray("aaaa") << QByteArray("aa") << false
                                           << qint64{4} << qint64{2};
    QTest::newRow("border fallback") << QByteArray("abacabab") << QByteArray("abab") << true
                                     << qint64{0} << qint64{4};
    QTest::newRow("absent") << QByteArray("abc") << QByteArray("abd") << true << qint64{0}
                            << qint64{-1};
    QTest::newRow("longer than the text") << QByteArray("abc") << QByteArray("abcd") << false
                                          << qint64{3} << qint64{-1};
  }
  void findsLikeAPlainSearch() {
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, needle);
    QFETCH(bool, forward);
    QFETCH(qint64, from);
    QFETCH(qint64, found);
    const std::string_view t(text.constData(), static_cast<std::size_t>(text.size()));
    const std::string_view n(needle.constData(), static_cast<std::size_t>(needle.size()));
    const TSearchHit hit = forward ? FindForward(t, n, from) : FindBackward(t, n, from);
    QCOMPARE(hit.Start, found);
    QVERIFY(!hit.Stopped);
  }

  // A long needle that almost matches everywhere: the search ends (in time
  // linear in the text; see quarvel_window_bench for how long), and says
  // "stopped" when asked to stop.
  void longNeedleOverALongLine() {
    const std::string line(100000, 'a');
    std::string needle(32768, 'a');
    needle.back() = 'b';
    QCOMPARE(FindForward(line, needle, 0).Start, -1);
    QCOMPARE(FindBackward(line, needle, 100000).Start, -1);
    needle.back() = 'a';
    QCOMPARE(FindForward(line, needle, 5).Start, 5);
    std::stop_source stop;
    stop.request_stop();
    const TSearchHit hit = FindForward(line, needle, 5, stop.get_token());
    QVERIFY(hit.Stopped);
    QCOMPARE(hit.Start, -1);
  }
};

QTEST_APPLESS_MAIN(TextToolsTest)
#include "text_tools_test.moc"
