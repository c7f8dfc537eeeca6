/*
 * Builds the text of a script call: a fixed function followed by its arguments as one JSON array.
 * The C++ side only formats the colours and the list of excluded elements; the searching and
 * replacing happen in the page when the text is run.
 */
#include "contacts/BrowserNumberScript.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// "rgb(%.3d,%.3d,%.3d)"
QString cssColour(const int c[3])
{
    // At least three digits are written, so 255, 0, 8 becomes rgb(255,000,008), which CSS reads as
    // the same colour.
    return QString::asprintf("rgb(%.3d,%.3d,%.3d)", c[0], c[1], c[2]);
}

// Elements whose text is never turned into links.
const char* const kExcluded[] = {"html", "head", "style", "title", "link", "meta", "script", "object",
                                 "iframe", "frame", "a", "textarea"};

// Text nodes are collected before any is replaced, because replacing them during the walk would
// disturb the walker. FILTER_REJECT drops an excluded element with all it contains, while
// FILTER_SKIP still visits the children. For a pattern of three digits, "call 123 now" becomes the
// text "call ", a link to tel:123 and the text " now". An empty match moves lastIndex on by hand,
// or the loop would never end.
const char* const kScript = R"JS((function (args) {
  var pattern = args[0], back = args[1], text = args[2], excluded = args[3];
  var expression;
  try { expression = new RegExp(pattern, 'g'); } catch (e) { return false; }
  if (!document.body) return false;
  function findAndReplace() {
    var somethingChanged = false;
    var walker = document.createTreeWalker(document.body, NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT, {
      acceptNode: function (node) {
        if (node.nodeType !== Node.TEXT_NODE)
          return excluded.indexOf(node.nodeName.toLowerCase()) >= 0 ? NodeFilter.FILTER_REJECT : NodeFilter.FILTER_SKIP;
        return NodeFilter.FILTER_ACCEPT;
      }
    });
    var nodes = [];
    while (walker.nextNode()) nodes.push(walker.currentNode);
    nodes.forEach(function (node) {
      var data = node.data, at = 0, match, fragment = null;
      expression.lastIndex = 0;
      while ((match = expression.exec(data)) !== null) {
        if (match[0].length === 0) { expression.lastIndex++; continue; }
        if (!fragment) fragment = document.createDocumentFragment();
        if (match.index > at) fragment.appendChild(document.createTextNode(data.slice(at, match.index)));
        var link = document.createElement('a');
        link.setAttribute('style', 'background-color: ' + back + '; color: ' + text + ';');
        link.setAttribute('href', 'tel:' + match[0]);
        link.textContent = match[0];
        fragment.appendChild(link);
        at = match.index + match[0].length;
      }
      if (!fragment || !node.parentNode) return;
      if (at < data.length) fragment.appendChild(document.createTextNode(data.slice(at)));
      node.parentNode.replaceChild(fragment, node);
      somethingChanged = true;
    });
    return somethingChanged;
  }
  // Each round leaves less text outside links; the bound only guards against
  // a pattern that keeps finding something in what a round left.
  for (var round = 0; round < 16 && findAndReplace(); ++round) {}
  return true;
}))JS";

} // namespace

QString BuildNumberScript(const QString& pattern, const int back[3], const int text[3])
{
    // The names must be in lower case, since the script compares them with the lower-cased node
    // name.
    QJsonArray excluded;
    for (const char* name : kExcluded)
        excluded.append(QString::fromLatin1(name));
    const QJsonArray args{pattern, cssColour(back), cssColour(text), excluded};
    const QString json = QString::fromUtf8(QJsonDocument(args).toJson(QJsonDocument::Compact));
    // The arguments go in as one JSON value.
    return QString::fromUtf8(kScript) + QLatin1Char('(') + json + QLatin1Char(')');
}
