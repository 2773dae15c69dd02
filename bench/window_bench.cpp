// The window's own steps, timed offscreen on generated and real PHP text of
// about 100 KB, 1 MB and 10 MB:
//
//   open         a new window loads the file (no check) until its tree is
//                drawn and the editor holds the whole text
//   tree+php -l  a new window loads the file with "Syntax prüfen" ticked and
//                the real interpreter, until its tree is drawn
//   text+php -l  the same load until the editor's text is drawn too (the
//                window is idle)
//   cli+php -l   the reference: `quarvel-cli FILE` plus `php -l FILE`, run
//                one after the other in this same run
//   tree ratio   tree+php -l against the reference
//   text ratio   text+php -l against the reference
//   net ratios   the same two with the window's own start taken off: the
//                open of a tiny file with "Syntax prüfen" ticked, shown
//                above the table
//   idle ref     the reference with php -l at idle priority (chrt --idle),
//                as the window runs its interpreter; on a busy machine the
//                idle interpreter waits for every other process
//   idle ratio   tree+php -l against that
//   analyse      "Quellcode analysieren" once more on the unchanged text
//   click        a click on the last declaration node until the caret moved
//                and the editor is drawn
//   enter        Enter on that node, the same way
//   end          a jump to the end of the text, drawn
//   key          one typed character at the end of the text, drawn
//
// Then the steps a load and an analysis are made of, on the same texts:
// reading the file and making its line breaks CR LF, filling the editor,
// reading its bytes back, the analysis, the tree's nodes, the model shown
// and expanded; and a jump to the end of the text with and without
// colouring (where colouring starts to slow a jump: the editor's colour
// limit).
//
// The steps also give how long after a jump to the end Scintilla has
// coloured the text through its end while the window idles (every text is
// coloured; what is drawn first).
//
// --find times, instead, a search text of 32 K bytes ("a" 32,767 times and a
// "b") over a line of 100 K "a" and over 10 MB of such lines: Scintilla's own
// search in the target (what the find bar used; over 10 MB it would take
// about 50 minutes and is not run), the linear search the bar uses now, and
// the bar's search in the background: how long the window's thread is held
// and how long until the result is shown.
//
//   quarvel_window_bench [--cli PATH] [--php PATH] [--runs N] [--only KIND]
//                        [--memory] [--no-check] [--find]
//
// --no-check leaves out the steps with the interpreter: on a busy machine an
// interpreter at idle priority may get no processor for minutes.
// --memory gives, instead of the times, the window's peak resident memory
// with each text loaded and analysed (no check), each in a process of its
// own, beside the peak of a window that loaded a tiny file.
//
// Generated text comes from php_generator; the real text is Debian's
// php-tcpdf (tcpdf_static.php for 100 KB, tcpdf.php for 1 MB, tcpdf.php
// eleven times for 10 MB). "one line" is 10 MB of short PHP blocks with
// classes and functions on a single line. Times are medians in
// milliseconds.
#include <QApplication>
#include <QCheckBox>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/code_editor.h"
#include "app/dialogs.h"
#include "app/find_bar.h"
#include "app/text_search.h"
#include "app/mainform.h"
#include "app/structure_model.h"
#include "app/text_encoding.h"
#include "bench/php_generator.h"
#include "engine/source.h"
#include "engine/text_util.h"

using namespace quarvel;
using namespace quarvel::app;

namespace {

// Answers every question with Yes, so that a failed check still leads to
// the tree; any other dialog is a fault of the run.
class TYesDialogs final : public TDialogs {
 public:
  // Every file dialog picks the interpreter.
  explicit TYesDialogs(QString interpreter) : interpreter_(std::move(interpreter)) {}
  std::optional<QString> OpenFile(QWidget*, const TOpenFileRequest&) override {
    return interpreter_;
  }
  std::optional<QString> SaveFile(QWidget*, const TSaveFileRequest&) override {
    return std::nullopt;
  }
  // The typed keys of a measurement are not kept.
  TSaveAnswer AskSaveChanges(QWidget*, const QString&) override { return TSaveAnswer::Discard; }
  bool AskYesNo(QWidget*, const QString&, const QString&) override { return true; }
  void Warn(QWidget*, const QString& text, const QString&) override {
    std::fprintf(stderr, "warning: %s\n", qPrintable(text));
  }
  void ShowError(QWidget*, const QString& text) override {
    std::fprintf(stderr, "error: %s\n", qPrintable(text));
  }

 private:
  QString interpreter_;
};

struct TText {
  QString Kind;  // "generated" or "real"
  QString Size;  // "100 KB", "1 MB", "10 MB"
  QString Path;
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

double Time(const std::function<void()>& step) {
  QElapsedTimer timer;
  timer.start();
  step();
  return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

template <class T>
T& Child(QWidget& form, const char* name) {
  T* widget = form.findChild<T*>(QString::fromLatin1(name));
  if (!widget) qFatal("no %s", name);
  return *widget;
}

// Runs the event loop until `done` holds (at most two minutes). The loop
// sleeps between events, so that it takes no processor from the interpreter,
// which runs at idle priority.
void WaitFor(const std::function<bool()>& done) {
  QElapsedTimer timer;
  timer.start();
  QTimer tick;  // wakes the loop now and then to look again
  tick.start(20);
  while (!done() && timer.elapsed() < 120000) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  if (!done()) qFatal("a step did not finish within two minutes");
}

// A tree is drawn and the analysis button takes clicks.
bool TreeShown(QWidget& form) {
  return Child<QTreeView>(form, "twTree").model()->rowCount() > 0 &&
         Child<QPushButton>(form, "btnInspectSource").isEnabled();
}

// The window is idle again: a tree is shown and no analysis runs.
bool Idle(TMainForm& form) { return TreeShown(form) && !form.IsBusy(); }

// The last node with a declaration, each node before its children.
QModelIndex LastDeclaration(const QAbstractItemModel& model, const QModelIndex& parent = {}) {
  QModelIndex last;
  for (int row = 0; row < model.rowCount(parent); ++row) {
    const QModelIndex node = model.index(row, 0, parent);
    if (node.data(kOffsetRole).toLongLong() != 0) last = node;
    const QModelIndex below = LastDeclaration(model, node);
    if (below.isValid()) last = below;
  }
  return last;
}

long Caret(const TCodeEditor& editor) {
  return editor.SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
}

struct TWindowTimes {
  double Open = 0, TreeChecked = 0, OpenChecked = 0, Reference = 0, IdleReference = 0, Analyse = 0,
         Click = 0, Enter = -1, End = 0, Key = 0;
};

bool noCheck = false;
// The analysis the window is set to, and the one the reference quarvel-cli
// runs (the comparison's reference is the patterns').
TWindowAnalysis windowAnalysis = TWindowAnalysis::Patterns;
QString cliAnalysis = QStringLiteral("patterns");

std::unique_ptr<TMainForm> NewForm(bool check, const QString& php) {
  auto form = std::make_unique<TMainForm>(std::make_unique<TYesDialogs>(php));
  Child<QCheckBox>(*form, "cbCheckSyntax").setChecked(check);
  form->SetAnalysisChoice(windowAnalysis);
  Child<QPushButton>(*form, "btnSetPHPExe").click();
  form->show();
  form->activateWindow();
  if (!QTest::qWaitForWindowActive(form.get())) qFatal("the window was not shown");
  return form;
}

struct TOpenTimes {
  double Tree = 0;  // until the tree is drawn
  double Text = 0;  // until the editor holds the whole text too
};

TOpenTimes Open(const TText& text, bool check, const QString& php) {
  QElapsedTimer timer;
  timer.start();
  std::unique_ptr<TMainForm> form = NewForm(check, php);
  form->LoadSourceFile(text.Path);
  TOpenTimes t;
  WaitFor([&] { return TreeShown(*form); });
  form->repaint();
  t.Tree = static_cast<double>(timer.nsecsElapsed()) / 1e6;
  WaitFor([&] { return Idle(*form); });
  form->repaint();
  t.Text = static_cast<double>(timer.nsecsElapsed()) / 1e6;
  return t;
}

double Reference(const TText& text, const QString& cli, const QString& php, bool idle) {
  const auto check =
      idle ? std::pair{QStringLiteral("chrt"), QStringList{"--idle", "0", php, "-l", text.Path}}
           : std::pair{php, QStringList{"-l", text.Path}};
  return Time([&] {
    for (const auto& [program, args] :
         {std::pair{cli, QStringList{"--analysis", cliAnalysis, text.Path}}, check}) {
      QProcess process;
      process.setStandardOutputFile(QProcess::nullDevice());
      process.start(program, args);
      if (!process.waitForFinished(120000)) qFatal("%s did not end", qPrintable(program));
    }
  });
}

TWindowTimes MeasureWindow(const TText& text, int runs, const QString& cli, const QString& php) {
  TWindowTimes t;
  std::vector<double> open, treeChecked, checked, reference, idleReference, analyse, click, enter,
      key;
  for (int run = 0; run < runs; ++run) {
    open.push_back(Open(text, false, php).Text);
    if (noCheck) continue;
    const TOpenTimes withCheck = Open(text, true, php);
    treeChecked.push_back(withCheck.Tree);
    checked.push_back(withCheck.Text);
    reference.push_back(Reference(text, cli, php, false));
    idleReference.push_back(Reference(text, cli, php, true));
  }
  t.Open = Median(open);
  t.TreeChecked = Median(treeChecked);
  t.OpenChecked = Median(checked);
  t.Reference = Median(reference);
  t.IdleReference = Median(idleReference);

  std::unique_ptr<TMainForm> form = NewForm(false, php);
  form->LoadSourceFile(text.Path);
  WaitFor([&] { return Idle(*form); });
  auto& tree = Child<QTreeView>(*form, "twTree");
  auto& editor = Child<TCodeEditor>(*form, "SourceCode");
  for (int run = 0; run < runs; ++run) {
    analyse.push_back(Time([&] {
      Child<QPushButton>(*form, "btnInspectSource").click();
      WaitFor([&] { return Idle(*form); });
      form->repaint();
    }));
  }
  const QModelIndex node = LastDeclaration(*tree.model());
  auto toStart = [&] {
    editor.SendScintilla(QsciScintillaBase::SCI_GOTOPOS, 0UL);
    tree.setFocus();
    tree.scrollTo(node);
    QCoreApplication::processEvents();
    editor.viewport()->repaint();
  };
  for (int run = 0; run < runs; ++run) {
    toStart();
    click.push_back(Time([&] {
      // Near the label's start: a long label reaches beyond the view.
      const QRect rect = tree.visualRect(node);
      QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, {rect.x() + 4, rect.center().y()});
      QCoreApplication::processEvents();
      editor.viewport()->repaint();
    }));
    if (Caret(editor) == 0) {
      qFatal("the click on \"%s\" did not move the caret", qPrintable(node.data().toString()));
    }

    toStart();
    tree.setCurrentIndex(node);
    QCoreApplication::processEvents();
    enter.push_back(Time([&] {
      QTest::keyClick(&tree, Qt::Key_Return);
      QCoreApplication::processEvents();
      editor.viewport()->repaint();
    }));
    if (Caret(editor) == 0) enter.back() = -1;  // Enter does not navigate
  }
  t.Click = Median(click);
  t.Enter = Median(enter);
  t.Analyse = Median(analyse);

  std::vector<double> end;
  for (int run = 0; run < runs; ++run) {
    editor.GoToOffset(0);
    editor.viewport()->repaint();
    end.push_back(Time([&] {
      editor.GoToOffset(editor.Length());
      QCoreApplication::processEvents();
      editor.viewport()->repaint();
    }));
  }
  t.End = Median(end);

  editor.setFocus();
  editor.GoToOffset(editor.Length());
  QCoreApplication::processEvents();
  for (int i = 0; i < 10; ++i) {
    key.push_back(Time([&] {
      QTest::keyClick(&editor, Qt::Key_X);
      QCoreApplication::processEvents();
      editor.viewport()->repaint();
    }));
  }
  t.Key = Median(key);
  return t;
}

// The steps, each on its own.
void MeasureSteps(const TText& text) {
  QByteArray bytes;
  std::string normalized;
  const double read = Time([&] {
    QFile file(text.Path);
    if (!file.open(QIODevice::ReadOnly)) qFatal("cannot read %s", qPrintable(text.Path));
    bytes = file.readAll();
    normalized = NormalizeLineBreaks(std::string_view(bytes.constData(), bytes.size()));
  });
  const TTextEncoding encoding =
      IsValidUtf8(normalized) ? TTextEncoding::Utf8 : TTextEncoding::Latin1;
  // The window's editor, plain and coloured.
  auto jumpToEnd = [&](bool coloured, double* fill) {
    TCodeEditor editor;
    editor.SetColourLimit(coloured ? normalized.size() : -1);
    editor.resize(575, 488);
    editor.show();
    if (!QTest::qWaitForWindowExposed(&editor)) qFatal("the editor was not shown");
    const double filled = Time([&] {
      editor.SetBytes(normalized, encoding);
      editor.viewport()->repaint();
    });
    if (fill) *fill = filled;
    return Time([&] {
      editor.GoToOffset(editor.Length());
      editor.viewport()->repaint();
    });
  };
  double fill = 0;
  const double plainEnd = jumpToEnd(false, &fill);
  const double colouredEnd = jumpToEnd(true, nullptr);
  // Coloured through the end: the jump, then the window idles until
  // Scintilla has coloured all of the text.
  double colouredThrough = 0;
  {
    TCodeEditor editor;
    editor.resize(575, 488);
    editor.show();
    if (!QTest::qWaitForWindowExposed(&editor)) qFatal("the editor was not shown");
    editor.SetBytes(normalized, encoding);
    editor.viewport()->repaint();
    colouredThrough = Time([&] {
      editor.GoToOffset(editor.Length());
      editor.viewport()->repaint();
      WaitFor([&] {
        return editor.SendScintilla(QsciScintillaBase::SCI_GETENDSTYLED) >= editor.Length();
      });
    });
  }
  TCodeEditor editor;
  editor.SetBytes(normalized, encoding);
  std::string engineText;
  const double readBack = Time([&] { engineText = editor.EngineText(); });
  TPHPSource source;
  source.SetClosedBlocksOnly(false);
  const double analyse = Time([&] { source.SetCode(engineText); });
  TStructureRows rows;
  std::string error;
  const double build = Time([&] { rows = BuildStructureRows(source, error); });
  const std::size_t count = rows.Rows.size();
  QTreeView tree;
  tree.setHeaderHidden(true);
  tree.setUniformRowHeights(true);
  tree.resize(266, 488);
  tree.show();
  TStructureModel model(std::make_shared<const TStructureRows>(std::move(rows)), encoding);
  const double shown = Time([&] {
    tree.setModel(&model);
    tree.expandAll();
    tree.repaint();
  });
  std::printf(
      "| %s | %s | %.0f | %.0f | %.0f | %.0f | %.0f | %.0f | %.1f | %.1f | %.0f | %zu |\n",
      qPrintable(text.Kind), qPrintable(text.Size), read, fill, readBack, analyse, build, shown,
      plainEnd, colouredEnd, colouredThrough, count);
  std::fflush(stdout);
}

// A search text that matches almost everywhere in a text of "a": the case
// that made Scintilla's search take text length times search length.
void MeasureFind() {
  std::string needle(32767, 'a');
  needle += 'b';
  std::printf(
      "Find (ms, one run): \"a\" x 32,767 + \"b\", not in the text\n\n"
      "| text | Scintilla in target | linear | bar: window's thread held | bar: until shown |\n"
      "|---|---|---|---|---|\n");
  const std::pair<const char*, std::size_t> lines[] = {{"one line of 100 K", 1},
                                                       {"10 MB of such lines", 105}};
  for (const auto& [name, count] : lines) {
    std::string text = "<?php\r\n";
    for (std::size_t i = 0; i < count; ++i) text += "// " + std::string(100000, 'a') + "\r\n";
    // Not shown: the search alone is timed, not the layout of lines of
    // 100 K characters in the view.
    TCodeEditor editor;
    editor.SetBytes(text, TTextEncoding::Utf8);
    QString scintilla = QStringLiteral("not run");
    if (count == 1) {
      const double ms = Time([&] {
        editor.SendScintilla(QsciScintillaBase::SCI_SETTARGETRANGE, 0UL,
                             static_cast<long>(text.size()));
        editor.SendScintilla(QsciScintillaBase::SCI_SEARCHINTARGET,
                             static_cast<uintptr_t>(needle.size()), needle.c_str());
      });
      scintilla = QString::number(ms, 'f', 0);
    }
    const double linear = Time([&] {
      if (FindForward(text, needle, 0).Start >= 0) qFatal("found what is not there");
    });
    editor.SetForegroundSearchLimit(0);
    editor.Bar()->Field().setText(QString::fromStdString(needle));
    double held = 0;
    const double shown = Time([&] {
      held = Time([&] { editor.FindNext(); });
      WaitFor([&] { return !editor.IsSearching(); });
    });
    if (editor.Bar()->Status() != QStringLiteral("Nicht gefunden")) qFatal("the bar found it");
    std::printf("| %s | %s | %.1f | %.1f | %.1f |\n", name, qPrintable(scintilla), linear, held,
                shown);
    std::fflush(stdout);
  }
}

void WriteText(const QString& path, const std::string& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) ||
      file.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
          static_cast<qint64>(bytes.size())) {
    qFatal("cannot write %s", qPrintable(path));
  }
}

std::string ReadAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    qFatal("cannot read %s (install php-tcpdf)", qPrintable(path));
  return file.readAll().toStdString();
}

// The process's peak resident memory in KiB (Linux: VmHWM).
long PeakKiB() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').front().toLong();
  }
  return -1;
}

// The child's part of --memory: one window loads `path` and analyses it,
// then the peak is printed.
int MemoryOf(const QString& path) {
  std::unique_ptr<TMainForm> form = NewForm(false, QString());
  form->LoadSourceFile(path);
  WaitFor([&] { return Idle(*form); });
  form->repaint();
  std::printf("%ld\n", PeakKiB());
  return 0;
}

void MeasureMemory(const std::vector<TText>& texts, const QString& tiny) {
  auto peak = [](const QString& path) {
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {"--memory-of", path});
    if (!child.waitForFinished(300000))
      qFatal("the memory run on %s did not end", qPrintable(path));
    return child.readAllStandardOutput().trimmed().toDouble() / 1024;
  };
  const double base = peak(tiny);
  std::printf(
      "Peak memory (MiB; a window with a tiny file: %.0f)\n\n"
      "| text | size | text MiB | peak | peak - tiny | (peak - tiny) / text |\n"
      "|---|---|---|---|---|---|\n",
      base);
  for (const TText& text : texts) {
    const double mib = static_cast<double>(QFileInfo(text.Path).size()) / (1 << 20);
    const double p = peak(text.Path);
    std::printf("| %s | %s | %.1f | %.0f | %.0f | %.2f |\n", qPrintable(text.Kind),
                qPrintable(text.Size), mib, p, p - base, (p - base) / mib);
    std::fflush(stdout);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  QCommandLineParser parser;
  parser.addHelpOption();
  const QCommandLineOption cliOption(
      "cli", "quarvel-cli to compare with", "PATH",
      QCoreApplication::applicationDirPath() + "/../cli/quarvel-cli");
  const QCommandLineOption phpOption("php", "the PHP interpreter", "PATH",
                                     QStandardPaths::findExecutable("php"));
  const QCommandLineOption runsOption("runs", "runs per figure (median)", "N", "3");
  const QCommandLineOption onlyOption("only", "only texts whose kind or size contains TEXT",
                                      "TEXT");
  const QCommandLineOption memoryOption("memory", "peak memory instead of times");
  const QCommandLineOption noCheckOption("no-check", "leave out the steps with the interpreter");
  const QCommandLineOption memoryOfOption("memory-of", "(internal) one memory run", "PATH");
  const QCommandLineOption findOption("find", "time the find bar's search instead");
  const QCommandLineOption analysisOption(
      "analysis", "the window's analysis: patterns, tokens or compare", "NAME", "patterns");
  parser.addOptions({cliOption, phpOption, runsOption, onlyOption, memoryOption, memoryOfOption,
                     noCheckOption, analysisOption, findOption});
  parser.process(application);
  if (parser.isSet(findOption)) {
    MeasureFind();
    return 0;
  }
  if (!WindowAnalysisFromName(parser.value(analysisOption).toStdString(), windowAnalysis)) {
    qFatal("unknown analysis %s", qPrintable(parser.value(analysisOption)));
  }
  if (windowAnalysis == TWindowAnalysis::Tokens) cliAnalysis = QStringLiteral("tokens");
  noCheck = parser.isSet(noCheckOption);
  if (parser.isSet(memoryOfOption)) return MemoryOf(parser.value(memoryOfOption));
  const QString cli = QFileInfo(parser.value(cliOption)).absoluteFilePath();
  const QString php = parser.value(phpOption);
  const int runs = std::max(1, parser.value(runsOption).toInt());
  if (!QFileInfo(cli).isExecutable()) qFatal("no quarvel-cli at %s (--cli)", qPrintable(cli));
  if (php.isEmpty()) qFatal("no php on PATH (--php)");

  QTemporaryDir dir;
  const std::string tcpdf = ReadAll("/usr/share/php/tcpdf/tcpdf.php");
  std::string tcpdf10;
  for (int i = 0; i < 11; ++i) tcpdf10 += tcpdf + "\n?>\n";
  const std::pair<QString, std::size_t> sizes[] = {
      {"100 KB", 100u << 10}, {"1 MB", 1u << 20}, {"10 MB", 10u << 20}};
  std::vector<TText> texts;
  for (const auto& [name, size] : sizes) {
    const QString path = dir.filePath("generated-" + QString::number(size) + ".php");
    WriteText(path, bench::GeneratePhp(size));
    texts.push_back({"generated", name, path});
  }
  texts.push_back({"real", "100 KB", "/usr/share/php/tcpdf/include/tcpdf_static.php"});
  texts.push_back({"real", "1 MB", "/usr/share/php/tcpdf/tcpdf.php"});
  const QString real10 = dir.filePath("tcpdf-x11.php");
  WriteText(real10, tcpdf10);
  texts.push_back({"real", "10 MB", real10});
  std::string line;
  for (int i = 0; line.size() < (10u << 20); ++i) {
    const std::string n = std::to_string(i);
    line += "<?php class C" + n + " { public $v = 1; function m($a) { return $a; } } function f" +
            n + "() { } ?> ";
  }
  const QString oneLine = dir.filePath("one-line.php");
  WriteText(oneLine, line);
  texts.push_back({"one line", "10 MB", oneLine});
  const QString only = parser.value(onlyOption);
  std::erase_if(texts, [&](const TText& t) {
    return !only.isEmpty() && !(t.Kind + " " + t.Size).contains(only);
  });

  if (parser.isSet(memoryOption)) {
    const QString tiny = dir.filePath("tiny.php");
    WriteText(tiny, "<?php class A { } ?>\r\n");
    MeasureMemory(texts, tiny);
    return 0;
  }

  // The window's own start: a tiny file, opened as the texts are.
  double start = 0;
  if (!noCheck) {
    const QString tiny = dir.filePath("tiny.php");
    WriteText(tiny, "<?php class A { } ?>\r\n");
    std::vector<double> tinyOpen;
    for (int run = 0; run < runs; ++run)
      tinyOpen.push_back(Open({"tiny", "", tiny}, true, php).Text);
    start = Median(tinyOpen);
  }
  std::printf(
      "Window, analysis %s (ms, median of %d; ratios against cli --analysis %s + php -l; the "
      "window's start on a tiny file: %.0f)\n\n",
      qPrintable(parser.value(analysisOption)), runs, qPrintable(cliAnalysis), start);
  std::printf(
      "| text | size | open | tree+php -l | text+php -l | cli+php -l | tree ratio | text ratio "
      "| net tree ratio | net text ratio | idle ref | idle ratio | analyse | click | enter | end "
      "| key |\n"
      "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
  std::fflush(stdout);
  for (const TText& text : texts) {
    const TWindowTimes t = MeasureWindow(text, runs, cli, php);
    const QString enter = t.Enter < 0 ? QStringLiteral("-") : QString::number(t.Enter, 'f', 1);
    std::printf(
        "| %s | %s | %.0f | %.0f | %.0f | %.0f | %.2f | %.2f | %.2f | %.2f | %.0f | %.2f | %.0f "
        "| %.1f | %s | %.1f | %.1f |\n",
        qPrintable(text.Kind), qPrintable(text.Size), t.Open, t.TreeChecked, t.OpenChecked,
        t.Reference, t.TreeChecked / t.Reference, t.OpenChecked / t.Reference,
        (t.TreeChecked - start) / t.Reference, (t.OpenChecked - start) / t.Reference,
        t.IdleReference, t.TreeChecked / t.IdleReference, t.Analyse, t.Click, qPrintable(enter),
        t.End, t.Key);
    std::fflush(stdout);
  }

  std::printf(
      "\nSteps (ms, one run)\n\n| text | size | read+CR LF | fill editor | read back | "
      "analysis | tree nodes | model+expand+draw | end, plain | end, coloured | coloured "
      "through | nodes |\n"
      "|---|---|---|---|---|---|---|---|---|---|---|---|\n");
  for (const TText& text : texts) MeasureSteps(text);
  return 0;
}
