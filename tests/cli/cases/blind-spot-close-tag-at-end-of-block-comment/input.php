<?php
/* the block ends here ?>*/
function after_the_comment() {}
?>
