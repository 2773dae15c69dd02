// Plays the user of one window in the window's tests: finds its controls by
// name, types, clicks buttons and tree nodes, waits for the analysis in the
// background, and reads back the editor's bytes, the caret and the tree.
// The dialogs are answered by TScriptedDialogs.
//
//   TFormDriver ui;                       // a shown window, "Syntax prüfen" ticked
//   ui.SetText("<?php\nclass A { }\n");   // as typed: line breaks CR LF
//   ui.Analyse();                         // click, and wait until it is done
//   ui.ClickNode(ui.Find({"A"}));
//   QVERIFY(ui.AtCaret().startsWith("class A"));
#pragma once

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QTreeView>

#include <memory>
#include <string>
#include <vector>

#include "app/code_editor.h"
#include "app/mainform.h"
#include "app/structure_model.h"
#include "engine/structure_tree.h"
#include "scripted_dialogs.h"

namespace quarvel::app {

// Writes `bytes` to `path` (replacing it), executable for its owner when
// asked (a stand-in interpreter).
inline void WriteFile(const QString& path, const QByteArray& bytes, bool executable = false) {
  QFile file(path);
  QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
  QCOMPARE(file.write(bytes), bytes.size());
  file.close();
  if (executable) {
    QVERIFY(file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser));
  }
}

// `text` with every line break CR LF.
inline QByteArray WithCrLf(QByteArray text) {
  text.replace("\r\n", "\n").replace('\r', '\n');
  return text.replace("\n", "\r\n");
}

// The engine's tree, one node a line: two blanks per depth, label, " @",
// data.
inline QString Dump(const std::vector<TTreeNode>& nodes, int depth = 0) {
  QString out;
  for (const TTreeNode& node : nodes) {
    out += QString(depth * 2, u' ') + QString::fromUtf8(node.Label) +
           QStringLiteral(" @%1\n").arg(node.Data);
    out += Dump(node.Children, depth + 1);
  }
  return out;
}

class TFormDriver {
 public:
  TFormDriver() {
    auto dialogs = std::make_unique<TScriptedDialogs>();
    dialogs_ = dialogs.get();
    form_ = std::make_unique<TMainForm>(std::move(dialogs));
    form_->show();
    if (!QTest::qWaitForWindowExposed(form_.get())) qFatal("the window was not shown");
    form_->activateWindow();
    (void)QTest::qWaitForWindowActive(form_.get());
  }

  TMainForm& Form() { return *form_; }
  TScriptedDialogs& Dialogs() { return *dialogs_; }
  // Ends the window (a test of what its end does); Form() and Dialogs() are
  // gone then.
  void CloseAndDelete() {
    form_.reset();
    dialogs_ = nullptr;
  }
  bool HasForm() const { return form_ != nullptr; }

  template <class T>
  T& Get(const char* name) {
    T* widget = form_->findChild<T*>(QString::fromLatin1(name));
    if (!widget) qFatal("no %s", name);
    return *widget;
  }
  TCodeEditor& Editor() { return Get<TCodeEditor>("SourceCode"); }
  QTreeView& Tree() { return Get<QTreeView>("twTree"); }
  QAbstractItemModel& Model() { return *Tree().model(); }
  QPlainTextEdit& Output() { return Get<QPlainTextEdit>("PHPOutPut"); }
  QCheckBox& CheckSyntax() { return Get<QCheckBox>("cbCheckSyntax"); }
  QCheckBox& CheckRuntime() { return Get<QCheckBox>("cbCheckForRuntimeErrors"); }
  QLabel& InterpreterLabel() { return Get<QLabel>("lbPHPEXE"); }

  void Click(const char* button) { QTest::mouseClick(&Get<QPushButton>(button), Qt::LeftButton); }
  // The analysis and the check run in the background; waits for their end
  // (a minute at most, which only turns a hang into a failure).
  void WaitUntilIdle() { QTRY_VERIFY_WITH_TIMEOUT(!form_->IsBusy(), 60000); }
  void Analyse() {
    Click("btnInspectSource");
    WaitUntilIdle();
  }

  // Replaces the editor's text by `text` as typing it would give it: UTF-8,
  // every line break CR LF.
  void SetText(const QString& text) {
    Editor().SetBytes(WithCrLf(text.toUtf8()).toStdString(), TTextEncoding::Utf8);
  }
  QByteArray Bytes() { return QByteArray::fromStdString(Editor().Bytes()); }
  QByteArray Code() { return QByteArray::fromStdString(form_->Source().Code()); }
  qint64 Caret() { return Editor().SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS); }
  void SetCaret(qint64 position) {
    Editor().SendScintilla(QsciScintillaBase::SCI_GOTOPOS, static_cast<unsigned long>(position));
  }
  // The editor's bytes from the caret on.
  QByteArray AtCaret() { return Bytes().mid(Caret()); }
  int CaretLine() {
    return static_cast<int>(Editor().SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION,
                                                   static_cast<unsigned long>(Caret())));
  }
  int FirstVisibleLine() {
    return static_cast<int>(Editor().SendScintilla(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE));
  }
  int LinesOnScreen() {
    return static_cast<int>(Editor().SendScintilla(QsciScintillaBase::SCI_LINESONSCREEN));
  }

  // The node reached by following labels from the root level; invalid when
  // there is none.
  QModelIndex Find(const QStringList& path) {
    QModelIndex found;
    for (const QString& label : path) {
      QModelIndex next;
      for (int i = 0; i < Model().rowCount(found) && !next.isValid(); ++i) {
        const QModelIndex candidate = Model().index(i, 0, found);
        if (candidate.data().toString() == label) next = candidate;
      }
      if (!next.isValid()) return {};
      found = next;
    }
    return found;
  }
  static qint64 Data(const QModelIndex& node) { return node.data(kOffsetRole).toLongLong(); }

  // Every node, each before its children.
  std::vector<QModelIndex> AllNodes(const QModelIndex& parent = {}) {
    std::vector<QModelIndex> nodes;
    for (int i = 0; i < Model().rowCount(parent); ++i) {
      const QModelIndex node = Model().index(i, 0, parent);
      nodes.push_back(node);
      const std::vector<QModelIndex> below = AllNodes(node);
      nodes.insert(nodes.end(), below.begin(), below.end());
    }
    return nodes;
  }
  // The tree as shown, in the form of Dump(nodes).
  QString Dump() {
    QString out;
    for (const QModelIndex& node : AllNodes()) {
      int depth = 0;
      for (QModelIndex up = node.parent(); up.isValid(); up = up.parent()) ++depth;
      out += QString(depth * 2, u' ') + node.data().toString() +
             QStringLiteral(" @%1\n").arg(Data(node));
    }
    return out;
  }

  void ClickNode(const QModelIndex& node) {
    QVERIFY(node.isValid());
    Tree().scrollTo(node);
    const QRect rect = Tree().visualRect(node);
    // Near the label's start: a long label reaches beyond the view.
    QTest::mouseClick(Tree().viewport(), Qt::LeftButton, {}, {rect.x() + 4, rect.center().y()});
    QCOMPARE(Tree().currentIndex(), node);
  }

  // Makes the interpreter at `path` the window's, through its dialog.
  void ChooseInterpreter(const QString& path) {
    dialogs_->Files.push_back(path);
    Click("btnSetPHPExe");
    // Shown as the system writes paths (backslashes on Windows).
    QCOMPARE(InterpreterLabel().text(),
             QStringLiteral("PHP.EXE: ") + QDir::toNativeSeparators(path));
  }

 private:
  std::unique_ptr<TMainForm> form_;
  TScriptedDialogs* dialogs_ = nullptr;
};

}  // namespace quarvel::app
