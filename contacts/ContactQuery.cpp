/*
 * Turns a search into one SELECT on Contact with its bound values. BuildContactQuery takes its
 * conditions from the dial digits, else from the advanced fields, else from the simple text. The
 * helpers add SQL fragments and values to a Conditions side by side, and whereClause joins the
 * fragments with AND. Binding is by position, so a fragment must push its values in the order of
 * its question marks.
 */
#include "contacts/ContactQuery.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

const QString kSelect =
    QStringLiteral("SELECT ID, Name, SecondName, Company, Department, PhoneNumber, Source FROM Contact");

struct Conditions {
    QStringList parts;
    QVariantList values;

    // The question marks in sql must equal the entries of v in number; the entries are appended
    // one by one, not as a nested list.
    void add(const QString& sql, const QVariantList& v)
    {
        parts << sql;
        values << v;
    }
};

// Up to 2 characters: the column begins with the text; 3 or more: contains it.
QString pattern(const QString& text) { return text.size() >= 3 ? QLatin1Char('%') + text + QLatin1Char('%') : text + QLatin1Char('%'); }

// Any of the numbers begins with the digits.
void numbersBeginWith(Conditions& c, const QString& digits)
{
    QStringList ors{QStringLiteral("PhoneNumber LIKE ?")};
    for (int k = 1; k <= 5; ++k)
        ors << QStringLiteral("AdditionalNumber%1 LIKE ?").arg(k);
    // One value per alternative: "012" gives "012%" six times, for PhoneNumber and the five
    // additional numbers.
    QVariantList v;
    for (int i = 0; i < ors.size(); ++i)
        v << digits + QLatin1Char('%');
    c.add(QLatin1Char('(') + ors.join(QStringLiteral(" OR ")) + QLatin1Char(')'), v);
}

// A term matches the start of any word of the first or the last name.
QString nameCondition(const QString& term, QVariantList& v)
{
    // The pattern with a leading blank finds later words: "Mar" finds "Marco" through "Mar%" and
    // "Anna Maria" through "% Mar%". The four values follow the order of the columns below.
    v << term + QLatin1Char('%') << term + QLatin1Char('%') << QStringLiteral("% ") + term + QLatin1Char('%')
      << QStringLiteral("% ") + term + QLatin1Char('%');
    return QStringLiteral("(Name LIKE ? OR SecondName LIKE ? OR Name LIKE ? OR SecondName LIKE ?)");
}

// The terms of the advanced name field.
QStringList nameTerms(const QString& text)
{
    // Only the first blank splits: "De La Cruz" gives "De" and "La Cruz". Shorter texts and texts
    // without a blank stay one term.
    if (text.size() < 3 || !text.contains(QLatin1Char(' '))) {
        const QString t = text.trimmed();
        return t.isEmpty() ? QStringList() : QStringList{t};
    }
    const int blank = text.indexOf(QLatin1Char(' '));
    QString rest = text.mid(blank + 1);
    // A question mark and what follows it is dropped, but only in the part after the first blank.
    if (const int q = rest.indexOf(QLatin1Char('?')); q >= 0)
        rest.truncate(q);
    QStringList terms;
    for (const QString& t : {text.left(blank).trimmed(), rest.trimmed()})
        if (!t.isEmpty())
            terms << t;
    return terms;
}

bool isDecimalInteger(const QString& text)
{
    // A sign and leading blanks are accepted, a trailing blank is not: "+39" counts as a number,
    // "39 " as text.
    static const QRegularExpression re(QStringLiteral("^\\s*[+-]?[0-9]+$"));
    return re.match(text).hasMatch();
}

QString whereClause(const Conditions& c)
{
    return c.parts.isEmpty() ? QString() : QStringLiteral(" WHERE ") + c.parts.join(QStringLiteral(" AND "));
}

bool blank(const QString& s) { return s.trimmed().isEmpty(); }

} // namespace

QString ContactOrderBy(int sortColumn, bool ascending)
{
    // A column name cannot be bound as a value, so it comes from this fixed table and never from
    // the caller.
    static const char* const columns[] = {"SecondName", "Name", "Company", "Department", "PhoneNumber"};
    const int key = sortColumn >= 1 && sortColumn <= 5 ? sortColumn : 1;
    return QStringLiteral(" ORDER BY ") + QLatin1String(columns[key - 1]) +
           (ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC"));
}

ContactStatement BuildContactQuery(const ContactSearch& s)
{
    ContactStatement out;
    // The three further fields count only in the advanced search; texts made of blanks count as
    // nothing typed.
    const bool nothingTyped = blank(s.name) && (!s.advanced || (blank(s.company) && blank(s.department) &&
                                                                 blank(s.jobTitle)));
    if (s.defaultEmpty && nothingTyped && s.dialDigits.isEmpty())
        return out;

    Conditions c;
    // Dial digits win: when there are any, the typed fields are not looked at.
    if (!s.dialDigits.isEmpty()) {
        numbersBeginWith(c, s.dialDigits);
    } else if (s.advanced) {
        const QStringList terms = nameTerms(s.name);
        if (!terms.isEmpty()) {
            QStringList ors;
            QVariantList v;
            for (const QString& t : terms)
                ors << nameCondition(t, v);
            // AND binds tighter than OR, so several terms need brackets of their own before
            // further fields are joined to them.
            c.add(ors.size() == 1 ? ors.first() : QLatin1Char('(') + ors.join(QStringLiteral(" OR ")) + QLatin1Char(')'), v);
        }
        const std::pair<const QString*, const char*> fields[] = {
            {&s.company, "Company"}, {&s.department, "Department"}, {&s.jobTitle, "JobTitle"}};
        for (const auto& [text, column] : fields)
            if (!text->isEmpty())
                c.add(QLatin1String(column) + QStringLiteral(" LIKE ?"), {pattern(*text)});
    } else if (!blank(s.name)) {
        if (isDecimalInteger(s.name)) {
            numbersBeginWith(c, s.name.trimmed());
        } else {
            QStringList ors;
            QVariantList v;
            for (const char* column : {"Name", "SecondName", "Company", "Department", "JobTitle"}) {
                ors << QLatin1String(column) + QStringLiteral(" LIKE ?");
                v << pattern(s.name);
            }
            c.add(QLatin1Char('(') + ors.join(QStringLiteral(" OR ")) + QLatin1Char(')'), v);
        }
    }
    out.run = true;
    out.sql = kSelect + whereClause(c) + ContactOrderBy(s.sortColumn, s.ascending) + QStringLiteral(" LIMIT ?");
    out.values = c.values;
    // The limit goes last because its question mark closes the statement.
    out.values << s.limit;
    return out;
}
