// CLogMarkerList: the ".lmf" file.
#include "recording/LogMarkerList.h"

#include "xml/XmlNode.h"

bool CLogMarkerList::Save(const std::string& path)
{
    CXmlNode root;
    root.SetName("LogFile_Playback_Markers");
    return root.Save(path, "<?xml version=\"1.0\" encoding=\"utf-8\"?>");
}
