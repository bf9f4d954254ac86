# Stages what the renderer reads from "resources" beside a program: the shader
# sources under shaders/, and XML/oxDMShaders.xml, the rendering library's
# catalogue with the kernel's programs added. Run with -DSHADERS=<source
# shader folder> -DDEST=<resources folder>.
file(REMOVE_RECURSE ${DEST}/shaders)
file(COPY ${SHADERS}/ DESTINATION ${DEST}/shaders PATTERN "XML" EXCLUDE)
file(READ ${SHADERS}/XML/oxDMShaders.xml library)
file(READ ${SHADERS}/oxDMKernel/oxDMKernelShaders.xml kernel)
string(FIND "${library}" "</KorvaneMaterials>" libraryEnd REVERSE)
string(FIND "${kernel}" "<material " kernelStart)
string(FIND "${kernel}" "</KorvaneMaterials>" kernelEnd REVERSE)
if(libraryEnd EQUAL -1 OR kernelStart EQUAL -1 OR kernelEnd EQUAL -1)
  message(FATAL_ERROR "A shader catalogue has no materials between its root tags")
endif()
string(SUBSTRING "${library}" 0 ${libraryEnd} head)
math(EXPR kernelLength "${kernelEnd} - ${kernelStart}")
string(SUBSTRING "${kernel}" ${kernelStart} ${kernelLength} materials)
file(WRITE ${DEST}/XML/oxDMShaders.xml "${head}  ${materials}</KorvaneMaterials>\n")
