// The number-highlighting script of the browser tab: run in the page, it turns
// every match of the pattern in the page's text into a coloured "tel:" link.
// It works on the text nodes only (never in links, frames, scripts, styles,
// titles, objects, form text or the head), makes the links as elements whose
// text is the match, and never reads page text as markup. The pattern and the
// colours reach the script as JSON strings, so no setting can change what the
// script does. Its value is true when it ran, false when the pattern is not a
// valid expression or the page has no body.
#pragma once

#include <QString>

// back and text: the link colours as R, G, B.
QString BuildNumberScript(const QString& pattern, const int back[3], const int text[3]);
