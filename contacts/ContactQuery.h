// ContactQuery: the statement that fills the contact list for what the
// operator typed. Every text goes in as a bound value inside a LIKE pattern,
// so % and _ keep their pattern meaning and nothing typed changes the
// statement itself.
#pragma once

#include <QString>
#include <QVariantList>

struct ContactSearch {
    QString dialDigits;  // the main window's dial field, or empty
    QString name;        // edit 3276: the simple search, or the name field
    QString company;     // edit 3290 (advanced search)
    QString department;  // edit 3277 (advanced search)
    QString jobTitle;    // edit 3278 (advanced search)
    bool advanced = false;
    bool defaultEmpty = true; // nothing typed: an empty list
    int sortColumn = 1;       // 1 last name, 2 first name, 3 company, 4 department, 5 number
    bool ascending = true;
    int limit = 40000;
};

struct ContactStatement {
    bool run = false; // false: the list stays empty, nothing is asked
    QString sql;
    QVariantList values;
};

// Columns of the rows: ID, Name, SecondName, Company, Department, PhoneNumber, Source.
ContactStatement BuildContactQuery(const ContactSearch& search);

// The ORDER BY clause of a sort key (1..5; others sort by last name).
QString ContactOrderBy(int sortColumn, bool ascending);
