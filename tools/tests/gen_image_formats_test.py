"""The graphics formats table and the output-type list from a small formats table."""
import unittest

from support import GeneratorTest

TABLE = """\
# type | compressor | codec | extensions | MIME types | access | name | description
PNGf | png  | png      | png              | image/png           | import export | PNG       | PNG Image
jp2  | jp2  | jpeg2000 | jp2 j2k          | image/jp2 image/jpx | import export | JPEG 2000 | JPEG 2000 Image
8BPS | 8BPS | photoshop | psd             | image/vnd.adobe.photoshop | import | Photoshop | Photoshop Image
"""

ROW = "GIFf | gif | gif | gif | image/gif | import export | GIF | GIF Image\n"


class GenImageFormatsTest(GeneratorTest):
    def generate_table(self, text: str):
        self.assertGenerates("gen_image_formats.py", self.write("formats.txt", text), self.dir)
        return self.read("media/images/image_formats.inc"), self.read("media/images/image_output_types.inc")

    def test_rows_in_table_order_and_the_exported_formats_in_the_output_list(self):
        formats, outputs = self.generate_table(TABLE)
        self.assertIn('IMAGE_FORMAT(kJpeg2000Codec, "jp2 ", "jp2 ", "JPEG 2000", "JPEG 2000 Image", "jp2 j2k", '
                      '"image/jp2 image/jpx", true, true)', formats)  # short codes padded with blanks
        self.assertIn('IMAGE_FORMAT(kPhotoshopCodec, "8BPS", "8BPS", "Photoshop", "Photoshop Image", "psd", '
                      '"image/vnd.adobe.photoshop", true, false)', formats)
        self.assertLess(formats.index("kPngCodec"), formats.index("kJpeg2000Codec"))
        self.assertIn('"PNGf|png|PNG Image\\015"\n"jp2 |jp2|JPEG 2000 Image\\015"', outputs)  # CR-ended
        self.assertNotIn("Photoshop", outputs)  # imported only

    def test_a_table_without_exported_formats_gives_an_empty_output_list(self):
        _, outputs = self.generate_table("8BPS | 8BPS | photoshop | psd | image/x | import | P | P Image\n")
        self.assertEqual(outputs.splitlines()[1:], ['""'])

    def test_malformed_rows_are_refused_with_their_line(self):
        cases = [
            ("too few columns", "PNGf | png | png | png | image/png | import | PNG\n", "formats.txt:1: expected 8"),
            ("a type of five characters", ROW.replace("GIFf", "GIFff"), "is not a four-character code"),
            ("a type given twice", TABLE + ROW.replace("GIFf", "PNGf"), "formats.txt:5: type 'PNGf'"),
            ("a codec given twice", TABLE + ROW.replace("| gif | gif |", "| gif | png |"), "codec 'png'"),
            ("a bad codec name", ROW.replace("| gif | gif |", "| gif | Gif |"), "bad codec name"),
            ("a first extension of four characters", ROW.replace("| gif | image", "| giff | image"),
             "the first extension must have 1 to 3 characters"),
            ("an unknown access", ROW.replace("import export", "import print"), "access is"),
        ]
        for name, text, message in cases:
            with self.subTest(name):
                self.assertRefuses("gen_image_formats.py", self.write("formats.txt", text), self.dir,
                                   message=message)


if __name__ == "__main__":
    unittest.main()
