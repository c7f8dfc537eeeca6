#include "sipengine/CWave.h"

#include "foundation/AppLog.h"

// Interface only until the device backend lands: nothing loads or records.
struct CWave::Impl {
};

CWave::CWave() : m_impl(new Impl) {}
CWave::~CWave() { delete m_impl; }
int CWave::SetDevice(int) { return 1; }
int CWave::SetNotify(CWnd*, int) { return 1; }
bool CWave::Load(const QString&)
{
    AppLog(QStringLiteral("CWave::Load"), QStringLiteral("no audio device"));
    return false;
}
bool CWave::Play(bool) { return true; }
bool CWave::Stop() { return true; }
void CWave::SetVolume(int) {}
int CWave::StartRecord(const QString&) { return 1; }
int CWave::StopRecord() { return 1; }
uint16_t CWave::channels() const { return 0; }
uint32_t CWave::samplesPerSecond() const { return 0; }
uint16_t CWave::bitsPerSample() const { return 0; }
uint32_t CWave::dataLength() const { return 0; }
bool CWave::isPlaying() const { return false; }
bool CWave::isRecording() const { return false; }
