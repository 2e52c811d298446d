/*
 * makeFolder creates a test's temporary folder and message recorder; removeFolder deletes both
 * again.
 */
#include "framefixture.h"

#include "datafiles.h"

namespace frametest {

void FrameFixture::makeFolder()
{
    datafiles::setProgramDir(buildDir());
    m_dir = new QTemporaryDir;
    m_messages = new MessageRecorder;
}

void FrameFixture::removeFolder()
{
    delete m_messages;
    delete m_dir;
}

} // namespace frametest
