/*
 * Gives the contact list's shared switches their values at program start.
 */
#include "contacts/ContactGlobals.h"

int contactColumnCount = 5;
int contactDetailsEnabled = 1;
int contactFillEnabled = 1;
int contactListFilling = 0;
bool contactDblClickFlag = false;
