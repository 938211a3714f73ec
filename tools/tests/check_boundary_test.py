"""The check that the bodies behind the error boundary finish no errors themselves."""
import unittest

from support import ROOT, GeneratorTest

BODY = '''#include "media/bodies/boundary_bodies.h"

namespace vell::bodies::work {

// Answers a Status; BeginErrorContext is its wrapper's.
Status Vell_Example(ContainerResult result) {
{line}
    return Status::Ok();
}

}
'''


class CheckBoundaryTest(GeneratorTest):
    def test_the_trees_bodies_finish_no_errors_themselves(self):
        self.assertGenerates("check_boundary.py", ROOT)

    def test_a_body_that_touches_the_record_or_the_result_text_is_refused(self):
        for line, finisher, whose in (('    BeginErrorContext("Vell_Example");', "BeginErrorContext", "record"),
                                      ("    KVSError& record = *GetLastErrorRecord();", "KVSError", "record"),
                                      ('    SetErrorResult(-50, "x", 0);', "SetErrorResult", "result text"),
                                      ("    RecordFailure(record, failure);", "RecordFailure", "record"),
                                      ("    return FinishWithResultText(result);", "FinishWithResultText",
                                       "result text")):
            with self.subTest(finisher=finisher):
                self.write("media/bodies/functions/example.cpp", BODY.replace("{line}", line))
                result = self.generate("check_boundary.py", self.dir)
                self.assertEqual(result.returncode, 1)
                self.assertIn(f"example.cpp:7: a body behind the error boundary uses {finisher} (the "
                              f"{'last-error record' if whose == 'record' else whose})", result.stdout)

    def test_a_plug_in_handlers_body_is_held_to_the_same(self):
        for header, source in (("core/handlers/handler_bodies.h", "core/handlers/example.cpp"),
                               ("files/handler_bodies.h", "files/paths/example.cpp"),
                               ("media/bodies/handler_bodies.h", "media/bodies/metadata/example.cpp")):
            with self.subTest(source=source):
                body = BODY.replace("media/bodies/boundary_bodies.h", header)
                self.write(source, body.replace("{line}", '    SetResultText("x", 1);'))
                result = self.generate("check_boundary.py", self.dir)
                self.assertEqual(result.returncode, 1)
                self.assertIn(f"{source}:7: a body behind the error boundary uses SetResultText", result.stdout)
                self.write(source, body.replace("{line}", ""))

    def test_sources_not_behind_the_boundary_and_comments_are_left_alone(self):
        self.write("media/bodies/functions/own.cpp", BODY.replace('#include "media/bodies/boundary_bodies.h"', "")
                   .replace("{line}", '    BeginErrorContext("Vell_Own");'))
        self.write("media/bodies/functions/example.cpp", BODY.replace("{line}", "    // not SetErrorResult"))
        self.assertGenerates("check_boundary.py", self.dir)


if __name__ == "__main__":
    unittest.main()
