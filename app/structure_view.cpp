#include "app/structure_view.h"

#include <QApplication>

#include "app/structure_model.h"

namespace quarvel::app {

namespace {

// Whether `name` begins with `typed`, in any case; a variable's name also
// without its "$".
bool BeginsWith(const QString& name, const QString& typed) {
  if (name.startsWith(typed, Qt::CaseInsensitive)) return true;
  return name.startsWith(u'$') && !typed.startsWith(u'$') &&
         QStringView(name).mid(1).startsWith(typed, Qt::CaseInsensitive);
}

}  // namespace

void TStructureView::keyboardSearch(const QString& search) {
  if (!model() || search.isEmpty()) return;
  // Keys typed within the interval make one word; a new word starts after
  // the current node, the same word grown is looked for from it.
  const bool goOn =
      since_key_.isValid() && since_key_.elapsed() <= QApplication::keyboardInputInterval();
  since_key_.start();
  typed_ = goOn ? typed_ + search : search;
  const bool repeated = typed_.size() > 1 && typed_.count(typed_.front()) == typed_.size();
  const QString wanted = repeated ? QString(typed_.front()) : typed_;

  QModelIndex start = currentIndex();
  if (!start.isValid()) start = model()->index(0, 0);
  if (!start.isValid()) return;
  // The nodes as shown, from the start around to it.
  QModelIndex node = goOn && !repeated ? start : indexBelow(start);
  if (!node.isValid()) node = model()->index(0, 0);
  const QModelIndex first = node;
  do {
    if (BeginsWith(node.data(kNameRole).toString(), wanted)) {
      setCurrentIndex(node);
      scrollTo(node);
      return;
    }
    node = indexBelow(node);
    if (!node.isValid()) node = model()->index(0, 0);
  } while (node != first);
}

}  // namespace quarvel::app
