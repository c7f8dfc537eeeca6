// Socket descriptors as the console's tables keep them: -1 when closed.
#pragma once

// Closes an open descriptor and sets it to -1; nothing when it is -1.
void CloseSocketHandle(int& fd);
