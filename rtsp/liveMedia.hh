// The RTSP client library: RTSP, SDP, RTP/RTCP reception and H.264 over RTP.
#pragma once

#include "Base64.hh"
#include "DigestAuthentication.hh"
#include "FramedSource.hh"
#include "H264ParameterSets.hh"
#include "H264VideoRTPSource.hh"
#include "Media.hh"
#include "MediaSession.hh"
#include "MediaSink.hh"
#include "RTCP.hh"
#include "RTPSource.hh"
#include "RTSPClient.hh"
