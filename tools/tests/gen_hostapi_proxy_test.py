"""The agent's host-API proxy and its round-trip test."""
import unittest

from catalogue_fixture import CATALOGUE
from support import GeneratorTest


class GenHostApiProxyTest(GeneratorTest):
    def test_a_proxy_per_host_operation_and_the_senders_of_the_link_messages_that_have_one(self):
        self.assertGenerates("gen_hostapi_proxy.py", self.write("catalogue.txt", CATALOGUE), self.dir)
        proxy = self.read("agent/proxy/hostapi_proxy.cpp")
        self.assertIn("int32_t FM_BinaryData_GetIndex(const HostBinaryData* self, const HostQuadChar* dataType, "
                      "HostExceptionRecord* err) {", proxy)
        self.assertIn("vell::agentlink::HostApi_BinaryData_GetIndex(vell::agentlink::HostApiChannel()", proxy)
        self.assertNotIn("HostApi_CheckIn(", proxy)  # no proxy: the link sends it itself
        declarations = self.read("agent/proxy/hostapi_proxied.inc")
        self.assertIn("const HostColor* FM_Color_White(void);", declarations)
        self.assertNotIn("CurrentEnv", declarations)
        roundtrip = self.read("agent/proxy/hostapi_roundtrip_test.cpp")
        self.assertIn("TEST_F(HostApiRoundTrip, BinaryData_GetIndex) {", roundtrip)


if __name__ == "__main__":
    unittest.main()
