// libpgf 7.21 keeps blocks that CPGFImage::Open and SetHeader take with
// new[] past the image's destruction; nothing the wrapper holds can free them.
// Linked as an object into every test program that decodes light maps.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:CPGFImage::Open\nleak:CPGFImage::SetHeader\n";
}
