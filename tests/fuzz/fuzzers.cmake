# The fuzz targets: mosaro_fuzzer(<name> <libraries...>) is tests/fuzz/<name>_fuzz.cpp
# (the target fuzz_<name>) over libraries of tests/fuzz/targets/CMakeLists.txt. Both the fuzz project
# (which builds them) and the tests (which run them) read this list.

# The RTSP layer's parsers of network input.
mosaro_fuzzer(rtsp_response rtsp)
mosaro_fuzzer(sdp rtsp)
mosaro_fuzzer(rtp_h264 rtsp)
mosaro_fuzzer(rtcp rtsp)

# Where outside bytes enter beyond the wire parsers: the configuration file,
# URLs and their printed form, a camera's sequence parameter sets, a server's
# challenge, the client's handling of response headers, RTCP reaching a
# subsession, and hostile H.264 at a decoder.
mosaro_fuzzer(source_configure source_configure rtsp)
mosaro_fuzzer(h264_sps h264_sps)
mosaro_fuzzer(rtsp_url rtsp)
mosaro_fuzzer(digest_challenge rtsp)
mosaro_fuzzer(rtsp_client rtsp)
mosaro_fuzzer(rtcp_handling rtsp)
mosaro_fuzzer(vdec_codec vdec_codec)
mosaro_fuzzer(vdec_unit_cut vdec_unit_cut)
mosaro_fuzzer(loadbmp loadbmp)

# The switching control's outside bytes: command records from the FIFO and the
# key device's event bytes.
mosaro_fuzzer(command_framer app_input)
mosaro_fuzzer(key_device app_input)
