// ContactInfo: one contact's texts, as the editor, the CSV file and the
// in-memory copy carry them between the sources.
#pragma once

#include <QString>

struct ContactInfo {
    QString firstName;   // Name
    QString lastName;    // SecondName
    QString company;
    QString department;
    QString jobTitle;
    QString notes;
    QString additionalLabel1, additionalNumber1;
    QString additionalLabel2, additionalNumber2;
    QString additionalLabel3, additionalNumber3;
    QString additionalLabel4, additionalNumber4;
    QString additionalLabel5, additionalNumber5;
    QString phoneNumber;

    bool operator==(const ContactInfo&) const = default;
};
